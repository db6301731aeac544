// The patch run, the CreateFiles action: descriptor header, the four generators in their
// frames, the auto-update step and the closing line, reported through the window operations.
//   PatchRunReport r = run_patch(working_dir, settings, window);   // throws on a file error
#pragma once

#include <string>

#include "patch/window_ops.h"
#include "settings/ini_file.h"

namespace tavrinel::patch {

inline constexpr int kGaugeMaximum = 0x60000;
inline constexpr std::string_view kClosingLine = "----------------- FINISHED -----------------";

struct PatchRunReport {
  // A switched-on generator was skipped because an input file was missing.
  bool input_missing = false;
};

// Runs one whole patch run. working_dir ends in "/"; the settings are only read. An exception
// (common::FileError for file errors) ends the run where it arises; the files of the run are
// released and the run button is enabled again before it leaves.
PatchRunReport run_patch(const std::string& working_dir, const settings::IniFile& settings,
                         WindowOps& ui);

}  // namespace tavrinel::patch
