// What a patch run needs of the windows, and nothing more: the main window's path and version
// fields, its run button and gauge, and the log window. The desktop program, the command-line
// front end and the tests each provide it.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tavrinel::patch {

// The main window's fields that a run reads.
enum class Field { Edit1, Edit2, Edit3, Edit4, Edit5, Edit7, Edit8, Edit10, Edit11, Edit12, Edit13, Edit14, Edit15 };

inline constexpr std::array kAllFields = {Field::Edit1,  Field::Edit2,  Field::Edit3,  Field::Edit4,
                                          Field::Edit5,  Field::Edit7,  Field::Edit8,  Field::Edit10,
                                          Field::Edit11, Field::Edit12, Field::Edit13, Field::Edit14,
                                          Field::Edit15};

// "Edit1", "Edit2", ...
std::string_view field_name(Field field);
// The settings key that the main window mirrors in the field ("OStatics" for Edit1, ...).
std::string_view field_settings_key(Field field);

class WindowOps {
 public:
  virtual ~WindowOps() = default;

  // The field's current text, exactly as typed.
  virtual std::string field_text(Field field) = 0;
  virtual void set_run_enabled(bool enabled) = 0;
  virtual void set_gauge_min(int value) = 0;
  virtual void set_gauge_max(int value) = 0;
  // The progress last set, kept within the gauge's range.
  virtual int gauge_progress() = 0;
  virtual void set_gauge_progress(int value) = 0;
  virtual void log_show() = 0;
  virtual void log_clear() = 0;
  virtual void log_append(std::string_view line) = 0;
};

}  // namespace tavrinel::patch
