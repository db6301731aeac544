// Windows' own cases of the file layer and the run's names: files held by another process,
// device names, long and non-ASCII paths, drive letters and backslashes in tavrinel.ini.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "common/file.h"
#include "common/file_commit.h"
#include "common/run_lock.h"
#include "common/windows_path.h"
#include "patch/patch_run.h"
#include "patch/run_checks.h"
#include "settings/ini_file.h"
#include "settings/working_directory.h"
#include "support/recording_observer.h"
#include "support/temp_dir.h"

namespace tavrinel::common {
namespace {

using test::TempDir;
using test::write_file;

template <typename F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

constexpr const char* kHoldFile = "TAVRINEL_TEST_HOLD_FILE";
constexpr const char* kHoldRun = "TAVRINEL_TEST_HOLD_RUN";

// Not a case of its own: the body of the child that HeldElsewhere starts. It holds the file or
// the run lock that the environment names, says so on its output and lets go when its input
// ends.
TEST(WindowsChild, HoldsWhatTheParentNames) {
  const char* file = std::getenv(kHoldFile);
  const char* run = std::getenv(kHoldRun);
  if (file == nullptr && run == nullptr) GTEST_SKIP() << "runs only as HeldElsewhere's child";
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::unique_ptr<RunLock> lock;
  if (file != nullptr) {
    // Shared with every reader and writer: still, nobody may open it alone.
    handle = CreateFileW(windows::wide_path(file).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  } else {
    lock = std::make_unique<RunLock>(run);
  }
  std::cout << "held" << std::endl;
  std::string line;
  std::getline(std::cin, line);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

// This test program run again as a child that holds a file or a run lock until the object goes.
class HeldElsewhere {
 public:
  HeldElsewhere(const char* variable, const std::string& path) {
    SetEnvironmentVariableA(variable, path.c_str());
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr;
    HANDLE child_out = nullptr;
    if (CreatePipe(&child_in, &to_child_, &inherit, 0) == 0 ||
        CreatePipe(&from_child_, &child_out, &inherit, 0) == 0) {
      throw std::runtime_error("pipe");
    }
    SetHandleInformation(to_child_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child_, HANDLE_FLAG_INHERIT, 0);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command =
        L"\"" + std::wstring(self) + L"\" --gtest_filter=WindowsChild.HoldsWhatTheParentNames";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process_);
    SetEnvironmentVariableA(variable, nullptr);
    CloseHandle(child_in);
    CloseHandle(child_out);
    if (started == 0) throw std::runtime_error("cannot start the child");
    // Until the child has said "held".
    std::string said;
    char c = 0;
    DWORD n = 0;
    while (said.find("held") == std::string::npos && ReadFile(from_child_, &c, 1, &n, nullptr) &&
           n == 1) {
      said += c;
    }
    if (said.find("held") == std::string::npos) throw std::runtime_error("the child holds nothing");
  }
  ~HeldElsewhere() {
    CloseHandle(to_child_);
    WaitForSingleObject(process_.hProcess, INFINITE);
    CloseHandle(from_child_);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;

 private:
  HANDLE to_child_ = nullptr;
  HANDLE from_child_ = nullptr;
  PROCESS_INFORMATION process_{};
};

TEST(WindowsFiles, AFileOpenInAnotherProcessIsRefusedAsAnInput) {
  TempDir dir;
  write_file(dir.file("map0.mul"), "x");
  {
    HeldElsewhere child(kHoldFile, dir.file("map0.mul"));
    EXPECT_EQ(error_of([&] { InputFile in(dir.file("map0.mul")); }),
              "Cannot open file " + dir.file("map0.mul"));
  }
  EXPECT_NO_THROW(InputFile in(dir.file("map0.mul")));
}

TEST(WindowsFiles, OneRunPerFolderAcrossProcesses) {
  TempDir dir;
  {
    HeldElsewhere child(kHoldRun, dir.path());
    EXPECT_EQ(error_of([&] { RunLock second(dir.path()); }),
              "Another run is in progress in " + dir.path().substr(0, dir.path().size() - 1));
  }
  EXPECT_NO_THROW(RunLock after_child(dir.path()));
}

// A commit whose target another program holds open (sharing reads and writes, not deletion)
// is refused before its record: every target keeps its old file and no record is left to keep
// the folder mixed while the file is held. Once it is let go the same commit goes through.
TEST(WindowsFiles, ACommitOverAFileHeldElsewhereIsRefusedBeforeItsRecord) {
  TempDir dir;
  write_file(dir.file("a.pch"), "old a");
  write_file(dir.file("b.pch"), "old b");
  auto commit_both = [&] {
    FileCommit commit(dir.path(), "run");
    commit.stage_text(dir.file("a.pch"), "new a");
    commit.stage_text(dir.file("b.pch"), "new b");
    commit.commit();
  };
  {
    HeldElsewhere child(kHoldFile, dir.file("b.pch"));
    EXPECT_EQ(error_of(commit_both), "Unable to write to " + dir.file("b.pch") +
                                         ": another program holds it open; close it there and "
                                         "try again");
    EXPECT_FALSE(test::exists(dir.file(std::string(kCommitRecordName))));
    EXPECT_EQ(test::read_file(dir.file("a.pch")), "old a");
    EXPECT_EQ(test::read_file(dir.file("b.pch")), "old b");
  }
  EXPECT_EQ(error_of(commit_both), "(no error)");
  EXPECT_EQ(test::read_file(dir.file("b.pch")), "new b");
}

// A name of 240 "ä" fits Windows' 255 UTF-16 units, but takes 480 bytes where the disk stores
// UTF-8 (wine on Linux): the commit either puts it in place or refuses it before its record,
// never leaving a record that no later command can finish.
TEST(WindowsFiles, ANameTheDiskCannotStoreIsRefusedBeforeTheRecord) {
  TempDir dir;
  std::string name;
  for (int i = 0; i < 240; ++i) name += "\xC3\xA4";
  name += ".pch";
  const std::string error = error_of([&] {
    FileCommit commit(dir.path(), "run");
    commit.stage_text(dir.file("a.pch"), "new a");
    commit.stage_text(dir.file(name), "new");
    commit.commit();
  });
  EXPECT_FALSE(test::exists(dir.file(std::string(kCommitRecordName))));
  if (error == "(no error)") {
    EXPECT_TRUE(test::exists(dir.file(name)));
  } else {
    EXPECT_EQ(error.rfind("Unable to write to " + dir.file(name) + ": ", 0), 0u) << error;
    EXPECT_FALSE(test::exists(dir.file("a.pch")));
  }
}

// A device is no file: as an input it does not open, as an output it is refused, and its name
// never passes as the shard's.
TEST(WindowsFiles, DeviceNamesAreNoFiles) {
  TempDir dir;
  for (const char* name : {"NUL", "con", "COM1", "lpt9.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(file_exists(name));
    EXPECT_EQ(error_of([&] { InputFile in(name); }), std::string("Cannot open file ") + name);
    EXPECT_EQ(error_of([&] { OutputFile out(name); }), std::string("Cannot create file ") + name);
    std::string content;
    EXPECT_EQ(error_of([&] { read_whole_file(name, content); }),
              std::string("Unable to read from ") + name);
  }
}

TEST(WindowsShardNames, NamesThatWindowsCannotGiveAFileAreRefusedWithTheReason) {
  const struct {
    const char* name;
    const char* reason;  // nullptr: the name is fine
  } cases[] = {
      {"CON", "is the name of the device CON on Windows"},
      {"con", "is the name of the device CON on Windows"},
      {"Aux.shard", "is the name of the device AUX on Windows"},
      {"COM1", "is the name of the device COM1 on Windows"},
      {"lpt9", "is the name of the device LPT9 on Windows"},
      {"NUL .x", "is the name of the device NUL on Windows"},
      {"shard.", "ends in a dot"},
      {"shard ", "ends in a space"},
      {"a:b", "holds the character \":\""},
      {"what?", "holds the character \"?\""},
      {"x*", "holds the character \"*\""},
      {"<x>", "holds the character \"<\""},
      {"say\"hi", "holds the character \"\"\""},
      {"a|b", "holds the character \"|\""},
      {"COM0", "is the name of the device COM0 on Windows"},
      {"LPT0.pch", "is the name of the device LPT0 on Windows"},
      {"COM\u00B9", "is the name of the device COM\u00B9 on Windows"},
      {"lpt\u00B3.txt", "is the name of the device LPT\u00B3 on Windows"},
      {"CONIN$", "is the name of the device CONIN$ on Windows"},
      {"conout$.x", "is the name of the device CONOUT$ on Windows"},
      {"CON .txt", "is the name of the device CON on Windows"},
      {"CONSOLE", nullptr},
      {"COM10", nullptr},
      {"COM\u2074", nullptr},
      {"CONIN", nullptr},
      {"My Shard", nullptr},
      {"Größe", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto problem = patch::shard_name_problem(c.name);
    if (c.reason == nullptr) {
      EXPECT_FALSE(problem.has_value()) << *problem;
      continue;
    }
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find(c.reason), std::string::npos) << *problem;
    EXPECT_NE(problem->find("Choose another shard name."), std::string::npos) << *problem;
  }
}

// A reserved shard name stops the run before it writes anything: no descriptor, no patch.
TEST(WindowsShardNames, ARunNamedCONWritesNothing) {
  TempDir dir;
  patch::RunRequest request;
  request.working_dir = dir.path();
  request.shard_name = "CON";
  test::RecordingObserver observer;
  EXPECT_NE(error_of([&] { patch::run_patch(request, observer); }).find("device CON"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The layer's whole round on one path: write, replace, read, hold, identify.
void expect_the_layer_works_at(const std::string& path) {
  {
    OutputFile out(path);
    out.write(Bytes(reinterpret_cast<const std::uint8_t*>("first"), 5));
    out.commit();
  }
  EXPECT_TRUE(file_exists(path));
  EXPECT_TRUE(replace_file(path, "second", Durability::Synced));
  std::string content;
  EXPECT_TRUE(read_whole_file(path, content));
  EXPECT_EQ(content, "second");
  InputFile in(path);
  EXPECT_EQ(in.size(), 6u);
  EXPECT_TRUE(file_id_of(path).has_value());
  EXPECT_EQ(error_of([&] { OutputFile again(path); }), "Cannot create file " + path);
}

TEST(WindowsPaths, APathLongerThan260CharactersWorks) {
  TempDir dir;
  std::vector<std::string> folders = {dir.path()};
  while (folders.back().size() < 300) {
    folders.push_back(folders.back() + std::string(40, 'd') + "\\");
    ASSERT_TRUE(CreateDirectoryW(windows::wide_path(folders.back()).c_str(), nullptr) != 0)
        << folders.back();
  }
  const std::string path = folders.back() + "shard_map0.pch";
  ASSERT_GT(path.size(), 260u);
  expect_the_layer_works_at(path);
  EXPECT_EQ(remove_stale_temp_files(folders.back()), 0u);
  // Gone again through the same paths, which the library's folder walk cannot take.
  EXPECT_TRUE(DeleteFileW(windows::wide_path(path).c_str()) != 0);
  for (std::size_t i = folders.size() - 1; i > 0; --i) {
    EXPECT_TRUE(RemoveDirectoryW(windows::wide_path(folders[i]).c_str()) != 0) << folders[i];
  }
}

TEST(WindowsPaths, NonAsciiPathsAreUtf8InsideAndOnDisk) {
  TempDir dir;
  const std::string folder = dir.path() + "Welt-\xC3\xA4\xC3\xB6\xC3\xBC-\xE5\x9C\xB0\xE5\x9B\xBE";
  ASSERT_TRUE(CreateDirectoryW(windows::wide_path(folder).c_str(), nullptr) != 0);
  const std::string path = folder +
                           "\\donn\xC3\xA9"
                           "es.mul";
  expect_the_layer_works_at(path);
  // The name on the disk is the UTF-16 form of the UTF-8 text.
  EXPECT_NE(GetFileAttributesW((windows::wide_path(folder) + L"\\donn\u00E9es.mul").c_str()),
            INVALID_FILE_ATTRIBUTES);
  // The working directory path of such a folder comes back as it was made, with a "\".
  ASSERT_TRUE(SetCurrentDirectoryW(windows::wide_path(folder).c_str()) != 0);
  const std::string working = settings::current_working_directory_path();
  SetCurrentDirectoryW(windows::wide_path(dir.path()).c_str());
  EXPECT_TRUE(working.ends_with("Welt-\xC3\xA4\xC3\xB6\xC3\xBC-\xE5\x9C\xB0\xE5\x9B\xBE\\"))
      << working;
}

// The standard library's file system functions (which sample and apply use to make folders)
// take such a path in UTF-16, never through the ANSI code page.
TEST(WindowsPaths, NonAsciiFoldersAreMadeByTheirUtf8Names) {
  TempDir dir;
  const std::string folder = dir.path() + "Welt-\xC3\xA4\xE5\x9C\xB0\\unter-\xC3\xBC";
  std::error_code ec;
  std::filesystem::create_directories(native_path(folder), ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_NE(GetFileAttributesW(
                (windows::wide_path(dir.path()) + L"Welt-\u00E4\u5730\\unter-\u00FC").c_str()),
            INVALID_FILE_ATTRIBUTES);
  expect_the_layer_works_at(folder + "\\map0.mul");
}

TEST(WindowsPaths, TheWorkingDirectoryPathEndsInABackslash) {
  EXPECT_EQ(settings::with_trailing_separator("C:\\Tools"), "C:\\Tools\\");
  EXPECT_EQ(settings::with_trailing_separator("C:\\"), "C:\\");
  EXPECT_EQ(settings::with_trailing_separator("D:/out/"), "D:/out/");
  EXPECT_TRUE(settings::current_working_directory_path().ends_with("\\"));
  EXPECT_EQ(folder_of("C:\\x.mul"), "C:\\");
  EXPECT_EQ(folder_of("C:x.mul"), "C:");
  EXPECT_EQ(folder_of("\\\\server\\share\\x.mul"), "\\\\server\\share");
  EXPECT_EQ(folder_of("base/x.mul"), "base");
  EXPECT_EQ(file_name_of("C:\\base\\map0.mul"), "map0.mul");
  EXPECT_EQ(file_name_of("C:map0.mul"), "map0.mul");
  EXPECT_EQ(file_name_of("base/map0.mul"), "map0.mul");
  EXPECT_EQ(file_name_of("map0.mul"), "map0.mul");
  EXPECT_EQ(without_trailing_separator("C:\\release\\"), "C:\\release");
  EXPECT_EQ(without_trailing_separator("C:\\"), "C:\\");
}

// The inputs of tavrinel.ini as an operator writes them on Windows: a drive letter and
// backslashes, or slashes; the run reads them all and the patch holds the one changed block.
TEST(WindowsPaths, DriveLettersAndBackslashesInTheSettingsFile) {
  TempDir dir;
  std::string windows_form = dir.path();
  for (char& c : windows_form) c = c == '/' ? '\\' : c;
  ASSERT_EQ(windows_form[1], ':') << "the test folder has a drive letter";
  std::string slash_form = windows_form;
  for (char& c : slash_form) c = c == '\\' ? '/' : c;
  CreateDirectoryW(windows::wide_path(windows_form + "base").c_str(), nullptr);
  std::vector<std::uint8_t> map(196 * 4, 0);
  write_file(dir.file("base/map0.mul"), map);
  map[196 * 2] = 7;
  write_file(dir.file("patched map0.mul"), map);
  write_file(dir.file("tavrinel.ini"),
             "[Custom]\r\nShardname=S\r\nPatchMap=1\r\nOMap=" + windows_form +
                 "base\\map0.mul\r\nPMap=" + slash_form + "patched map0.mul\r\n");
  const std::string working = settings::current_working_directory_path();
  patch::RunRequest request =
      patch::request_from_settings(settings::IniFile(working + "tavrinel.ini").snapshot(), working);
  test::RecordingObserver observer;
  patch::run_patch(request, observer);
  const auto patch = test::read_bytes(dir.file("S_map0.pch"));
  ASSERT_EQ(patch.size(), 200u);
  EXPECT_EQ(patch[0], 2);
  std::string descriptor;
  ASSERT_TRUE(read_whole_file(working + "S.ini", descriptor));
  EXPECT_NE(descriptor.find("PatchMap=1"), std::string::npos) << descriptor;
}

}  // namespace
}  // namespace tavrinel::common
