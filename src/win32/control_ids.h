// The control ids and window class names of tavrinel.exe, which its windows and the program
// that drives them in the tests share.
#pragma once

namespace tavrinel::win32 {

// The main window: field EditN has id kEditBase + N, group box GroupBoxN kGroupBase + N.
inline constexpr int kEditBase = 100;
inline constexpr int kGroupBase = 400;
inline constexpr int kCreateFilesId = 201;  // Button1, "CreateFiles"
inline constexpr int kOptionsId = 202;      // Button2, "Options"
inline constexpr int kNotebookId = 300;     // TabbedNotebook1
inline constexpr int kGaugeId = 500;        // CGauge1
// The Options dialog: EditN and CheckBoxN.
inline constexpr int kOptionEditBase = 600;
inline constexpr int kCheckBoxBase = 700;
inline constexpr int kOkId = 801;  // Button1, "&OK"
// The log window's Memo1.
inline constexpr int kMemoId = 901;
// Context menu commands: kLogMenuBase + the entry's place in desk::log_menu().
inline constexpr int kLogMenuBase = 1000;
inline constexpr int kBrowseId = 1100;
inline constexpr int kFitId = 1101;
inline constexpr int kSavePictureId = 1102;

// Sent to the gauge: returns the whole percentage it shows.
inline constexpr unsigned kGaugePercentMessage = 0x0400 + 1;  // WM_USER + 1
// Sent to the main window: runs a log menu entry (wParam: its place in desk::log_menu()), as a
// choice in the log window's context menu does.
inline constexpr unsigned kLogActionMessage = 0x0400 + 2;
// Posted to the main window: runs a task of the desktop controller (lParam: a heap-allocated
// std::function<void()>, which the window deletes).
inline constexpr unsigned kPostedTaskMessage = 0x0400 + 3;
// Sent to the main window: "Browse…" of a field (wParam: its place in desk::main_fields()), as the
// field's context menu does; and the question whether a check is under way (returns 1 or 0).
inline constexpr unsigned kBrowseMessage = 0x0400 + 4;
inline constexpr unsigned kBusyMessage = 0x0400 + 5;
// Sent to the main window as the dwData of a WM_COPYDATA: a drop, as a drag from a file manager
// gives one (the data: the control's name, then each path, one a line).
inline constexpr unsigned kDropMessage = 0x004A;  // WM_COPYDATA
inline constexpr unsigned kDropData = 1;

inline constexpr const wchar_t* kMainClass = L"TavrinelForm1";
inline constexpr const wchar_t* kOptionsClass = L"TavrinelForm2";
inline constexpr const wchar_t* kLogClass = L"TavrinelForm3";
inline constexpr const wchar_t* kChangesClass = L"TavrinelChanges";
inline constexpr const wchar_t* kGaugeClass = L"TavrinelGauge";

}  // namespace tavrinel::win32
