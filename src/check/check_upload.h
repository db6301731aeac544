// The release as the players receive it: the info file fetched from the descriptor's Info URL
// and the archives that it names in DataFile and BaseDataFile, each compared byte for byte with
// the file here; then the downloaded data archive applied to copies of the base files, in the
// system's temporary space, and the copies compared with the patched copies. Nothing is written
// into the release folder.
//   UploadReport report = check_upload(request, {.timeout_seconds = 10});
//   for (const std::string& line : upload_lines(report)) puts(line.c_str());
#pragma once

#include <string>
#include <vector>

#include "check/http_get.h"
#include "patch/run_request.h"

namespace tavrinel::check {

struct UploadReport {
  // One line per file fetched and per kind applied, in that order.
  std::vector<std::string> lines;
  // What does not hold, for the verdict: "Sample.inf (differs)", "Sample-1.zip (HTTP 404)".
  std::vector<std::string> failed;
  unsigned files_ok = 0;
  unsigned kinds_ok = 0;
  bool ok() const { return failed.empty(); }
};

// Checks the upload of the release that request describes. Throws common::FileError only for a
// local file that cannot be read or a temporary folder that cannot be made; every failure of
// the network or of the upload is a line of the report.
UploadReport check_upload(const patch::RunRequest& request, const HttpOptions& options);

// The lines, then the verdict: "check-upload: OK (3 files, 4 kinds)" or
// "check-upload: FAILED: Sample-1.zip (differs), map (1 block differs)".
std::vector<std::string> upload_lines(const UploadReport& report);

}  // namespace tavrinel::check
