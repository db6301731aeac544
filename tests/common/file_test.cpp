// The file layer's contracts, on every system. Cases that need POSIX (symbolic links, FIFOs,
// flock, chmod on folders, ulimit, fork) are skipped on Windows with the reason;
// windows_file_test.cpp holds Windows' own.
#include "common/file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/file_system.h"
#include "common/run_lock.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/file_size_limit.h"
#include "support/paused_child.h"
#endif

namespace tavrinel::common {
namespace {

using test::TempDir;
using test::write_file;

// The temporary files of the program in folder.
std::vector<std::string> temp_files_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(kTempPrefix)) names.push_back(name);
  }
  return names;
}

#ifndef _WIN32
// A child process that holds an advisory lock on path until the object goes.
class ChildHolding {
 public:
  ChildHolding(const std::string& path, int mode) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(release_[1]);
      close(ready[0]);
      int fd = open(path.c_str(), O_RDONLY);
      char c = flock(fd, mode) == 0 ? '1' : '0';
      (void)!write(ready[1], &c, 1);
      (void)!read(release_[0], &c, 1);
      _exit(0);
    }
    char c = 0;
    (void)!read(ready[0], &c, 1);
    close(ready[0]);
    close(ready[1]);
    if (c != '1') throw std::runtime_error("the child could not lock " + path);
  }
  ~ChildHolding() {
    close(release_[1]);
    close(release_[0]);
    waitpid(pid_, nullptr, 0);
  }
  ChildHolding(const ChildHolding&) = delete;
  ChildHolding& operator=(const ChildHolding&) = delete;

 private:
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
};
#endif

// The id of a process that has ended.
std::uint64_t gone_process_id() {
#ifdef _WIN32
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command = L"cmd.exe /c exit";
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                     nullptr, &startup, &process) == 0) {
    throw std::runtime_error("cannot start cmd.exe");
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return process.dwProcessId;
#else
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  return static_cast<std::uint64_t>(gone);
#endif
}

template <typename F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const FileError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(PathParts, TheFileNameFollowsTheLastSeparatorAndTheFolderComesBeforeIt) {
  const struct {
    const char* path;
    const char* name;
    const char* folder;
  } cases[] = {
      {"base/map0.mul", "map0.mul", "base"},
      {"/srv/world/map0.mul", "map0.mul", "/srv/world"},
      {"/map0.mul", "map0.mul", "/"},
      {"map0.mul", "map0.mul", "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_name_of(c.path), c.name);
    EXPECT_EQ(folder_of(c.path), c.folder);
  }
}

// One separator between folder and name, whatever the folder ends in; the name alone for no
// folder. The parts come back as they went in.
TEST(PathParts, ANameInAFolderTakesOneSeparator) {
  const std::string sep(1, kPathSeparator);
  const struct {
    std::string folder;
    std::string path;
  } cases[] = {
      {"", "map0.mul"},
      {"base", "base" + sep + "map0.mul"},
      {"base/", "base/map0.mul"},
      {"/", "/map0.mul"},
#ifdef _WIN32
      {"base\\", "base\\map0.mul"},
      {"C:\\", "C:\\map0.mul"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(path_in(c.folder, "map0.mul"), c.path);
    EXPECT_EQ(file_name_of(c.path), "map0.mul");
  }
  EXPECT_EQ(folder_of(path_in("/srv/world", "map0.mul")), "/srv/world");
}

TEST(FileExists, OnlyExistingFilesCount) {
  TempDir dir;
  write_file(dir.file("a"), "x");
  std::filesystem::create_directory(dir.file("folder"));
  EXPECT_TRUE(file_exists(dir.file("a")));
  EXPECT_TRUE(file_exists("a"));
  EXPECT_FALSE(file_exists(""));
  EXPECT_FALSE(file_exists(dir.file("missing")));
  EXPECT_FALSE(file_exists(dir.file("folder")));
}

TEST(InputFile, ReadsUntilTheEndAndAtOffsets) {
  TempDir dir;
  write_file(dir.file("in"), "0123456789");
  InputFile in("in");
  std::uint8_t buf[4];
  EXPECT_EQ(in.read(buf), 4u);
  EXPECT_EQ(in.read_at(8, buf), 2u);
  EXPECT_EQ(buf[0], '8');
  EXPECT_EQ(in.read(buf), 4u);
  EXPECT_EQ(buf[0], '4');
  EXPECT_EQ(in.read(buf), 2u);
  EXPECT_EQ(in.read(buf), 0u);
  in.rewind();
  EXPECT_EQ(in.read(buf), 4u);
  EXPECT_EQ(in.size(), 10u);
}

// A view holds the file's bytes without moving the file's position; many views at once (more
// than the POSIX guard has slots for fall back to reading) and an empty file work alike.
TEST(FileView, ViewsTheWholeFile) {
  TempDir dir;
  std::string content(300'000, 'x');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  write_file(dir.file("in"), content);
  write_file(dir.file("empty"), "");
  InputFile empty_file(dir.file("empty"));
  const FileView empty(empty_file);
  EXPECT_TRUE(empty.bytes().empty());
  empty.check_unchanged();

  std::vector<std::unique_ptr<InputFile>> files;
  std::vector<std::unique_ptr<FileView>> views;
  for (int i = 0; i < 70; ++i) {
    const std::string name = dir.file("in" + std::to_string(i));
    write_file(name, content);
    files.push_back(std::make_unique<InputFile>(name));
    views.push_back(std::make_unique<FileView>(*files.back()));
  }
  for (const auto& view : views) {
    ASSERT_EQ(view->bytes().size(), content.size());
    EXPECT_EQ(std::memcmp(view->bytes().data(), content.data(), content.size()), 0);
    view->check_unchanged();
  }
  std::uint8_t first[2];
  EXPECT_EQ(files[0]->read(first), 2u);
  EXPECT_EQ(first[1], 7);
}

TEST(InputFile, TheSameFileCannotBeHeldTwiceWhateverThePath) {
  TempDir dir;
  write_file(dir.file("map"), "x");
  std::filesystem::create_hard_link(dir.file("map"), dir.file("hard"));
#ifndef _WIN32
  std::filesystem::create_symlink(dir.file("map"), dir.file("link"));
#endif
  InputFile first("map");
  EXPECT_EQ(error_of([] { InputFile again("map"); }), "Cannot open file map");
#ifndef _WIN32
  EXPECT_EQ(error_of([&] { InputFile again(dir.file("link")); }),
            "Cannot open file " + dir.file("link"));
#endif
  EXPECT_EQ(error_of([] { InputFile again("hard"); }), "Cannot open file hard");
  EXPECT_EQ(error_of([] { InputFile missing("nothing"); }), "Cannot open file nothing");
}

TEST(InputFile, IsFreeAgainOnceReleased) {
  TempDir dir;
  write_file(dir.file("map"), "x");
  { InputFile first("map"); }
  EXPECT_NO_THROW(InputFile("map"));
}

TEST(OutputFile, CreatesAnewAndEmptiesAnExistingFile) {
  TempDir dir;
  write_file(dir.file("out"), "old content");
  OutputFile out("out", 4);
  out.write(Bytes(reinterpret_cast<const std::uint8_t*>("abcdefghij"), 10));
  out.write(Bytes(reinterpret_cast<const std::uint8_t*>("k"), 1));
  out.close();
  EXPECT_EQ(test::read_file("out"), "abcdefghijk");
}

TEST(OutputFile, RefusesToCreateWhatItMayNotOrMustNotWrite) {
  TempDir dir;
  write_file(dir.file("input"), "keep me");
  std::filesystem::create_directory(dir.file("folder"));
  write_file(dir.file("readonly"), "x");
  std::filesystem::permissions(dir.file("readonly"), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read |
                                                         std::filesystem::perms::others_read);
#ifndef _WIN32
  // Windows does not keep a folder marked read-only from receiving files.
  std::filesystem::create_directory(dir.file("locked"));
  chmod(dir.file("locked").c_str(), 0555);
#endif

  {
    InputFile held("input");
    EXPECT_EQ(error_of([] { OutputFile o("input"); }), "Cannot create file input");
  }
  EXPECT_EQ(test::read_file("input"), "keep me") << "an input must never be emptied";
  EXPECT_EQ(error_of([] { OutputFile o("folder"); }), "Cannot create file folder");
#ifndef _WIN32
  EXPECT_EQ(error_of([] { OutputFile o("locked/new.pch"); }), "Cannot create file locked/new.pch");
#endif
  EXPECT_EQ(error_of([] { OutputFile o("readonly"); }), "Cannot create file readonly");
  EXPECT_EQ(error_of([] { OutputFile o(""); }), "Cannot create file ");
}

// A file size limit (ulimit -f) makes a write fail with EFBIG once SIGXFSZ is ignored, as the
// programs ignore it: the failure is reported, and the name keeps its earlier file.
TEST(OutputFile, AWriteThatFailsIsReportedAndLeavesTheEarlierFileWhole) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a file size limit (ulimit -f), which Windows does not have";
#else
  TempDir dir;
  write_file(dir.file("big.pch"), "earlier");
  std::string error;
  {
    test::FileSizeLimit limit(1000);
    error = error_of([] {
      OutputFile out("big.pch", 8);
      std::vector<std::uint8_t> record(200, 1);
      for (int i = 0; i < 10; ++i) out.write(record);
      out.close();
    });
  }
  EXPECT_EQ(error, "Unable to write to big.pch");
  EXPECT_EQ(test::read_file("big.pch"), "earlier");
  EXPECT_TRUE(temp_files_in(dir.path()).empty());
#endif
}

// A link at an output's name is replaced by the new file; its target stays as it was, and a
// dangling link's target is not created.
TEST(OutputFile, ALinkAtTheNameIsReplacedNeverWrittenThrough) {
  struct Case {
    const char* what;
    void (*make)(const TempDir&);
    const char* target;  // what must keep its content ("" when it must not come into being)
    const char* content;
    bool symbolic;  // needs a symbolic link, which Windows gives only with a privilege
  };
  const Case cases[] = {
      {"symlink to a file in the folder",
       [](const TempDir& d) { std::filesystem::create_symlink("victim", d.file("out.pch")); },
       "victim", "victim data", true},
      {"symlink to a file elsewhere",
       [](const TempDir& d) {
         std::filesystem::create_symlink(d.file("sub/victim"), d.file("out.pch"));
       },
       "sub/victim", "victim data", true},
      {"hard link",
       [](const TempDir& d) { std::filesystem::create_hard_link("victim", d.file("out.pch")); },
       "victim", "victim data", false},
      {"dangling symlink",
       [](const TempDir& d) { std::filesystem::create_symlink("nowhere", d.file("out.pch")); },
       "nowhere", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
#ifdef _WIN32
    if (c.symbolic) continue;
#endif
    TempDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    write_file(dir.file("victim"), "victim data");
    write_file(dir.file("sub/victim"), "victim data");
    c.make(dir);
    OutputFile out("out.pch");
    out.write(Bytes(reinterpret_cast<const std::uint8_t*>("new"), 3));
    out.close();
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("out.pch")));
    EXPECT_EQ(test::read_file("out.pch"), "new");
    if (c.content) {
      EXPECT_EQ(test::read_file(c.target), c.content);
    } else {
      EXPECT_FALSE(test::exists(dir.file(c.target)));
    }
  }
}

// An output that is, or leads to, an input of the run is refused before anything is written,
// whether this process holds the input now or the caller names it in keep_out.
TEST(OutputFile, AnOutputThatResolvesToAnInputIsRefused) {
  TempDir dir;
  write_file(dir.file("input"), "keep me");
  std::filesystem::create_hard_link("input", dir.file("hard.pch"));
  std::vector<std::string> names = {"input", "hard.pch"};
#ifndef _WIN32
  std::filesystem::create_symlink("input", dir.file("sym.pch"));
  names.emplace_back("sym.pch");
#endif
  {
    InputFile held("input");
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      EXPECT_EQ(error_of([&] { OutputFile o(name); }), "Cannot create file " + name);
    }
  }
  const FileId keep_out[] = {*file_id_of("input")};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error_of([&] { OutputFile o(name, keep_out); }), "Cannot create file " + name);
  }
  EXPECT_EQ(test::read_file("input"), "keep me");
  EXPECT_TRUE(temp_files_in(dir.path()).empty());
}

TEST(OutputFile, UntilCommittedTheNameKeepsItsEarlierFileAndNoTemporaryFileStays) {
  TempDir dir;
  write_file(dir.file("out.pch"), "earlier");
  {
    OutputFile out("out.pch", 4);
    out.write(Bytes(reinterpret_cast<const std::uint8_t*>("new content"), 11));
    out.finish();
    EXPECT_EQ(test::read_file("out.pch"), "earlier");
    ASSERT_EQ(temp_files_in(dir.path()).size(), 1u);
    EXPECT_TRUE(temp_files_in(dir.path())[0].starts_with(".tavrinel-tmp-" +
                                                         std::to_string(os::process_id()) + "-"));
  }
  EXPECT_EQ(test::read_file("out.pch"), "earlier");
  EXPECT_TRUE(temp_files_in(dir.path()).empty());
}

// A finished output is complete: it takes no further bytes, and commit() puts what it had.
TEST(OutputFile, AFinishedOutputTakesNoMoreBytesAndCommitsWhatItHad) {
  TempDir dir;
  OutputFile out("out.pch", 4);
  out.write(Bytes(reinterpret_cast<const std::uint8_t*>("content"), 7));
  out.finish();
  out.finish();
  EXPECT_EQ(error_of([&] { out.write(Bytes(reinterpret_cast<const std::uint8_t*>("x"), 1)); }),
            "Unable to write to out.pch");
  out.commit();
  EXPECT_EQ(test::read_file("out.pch"), "content");
  EXPECT_TRUE(temp_files_in(dir.path()).empty());
}

// Neither a FIFO nor a device may hang a run: as an input it counts as missing and does not
// open; as an output it is refused.
TEST(FileLayer, AFifoNeverBlocks) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs are POSIX's; windows_file_test.cpp tries Windows' devices";
#else
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  EXPECT_FALSE(file_exists("fifo"));
  EXPECT_EQ(error_of([] { InputFile in("fifo"); }), "Cannot open file fifo");
  EXPECT_EQ(error_of([] { OutputFile out("fifo"); }), "Cannot create file fifo");
  std::string content;
  EXPECT_EQ(error_of([&] { read_whole_file("fifo", content); }), "Unable to read from fifo");
  EXPECT_EQ(error_of([&] { read_whole_file(dir.path(), content); }),
            "Unable to read from " + dir.path());
#endif
}

// Another process's advisory lock keeps the file from being held, shared or exclusive: a
// reader that locks the file shared must keep a run out as well.
TEST(InputFile, AFileLockedByAnotherProcessIsRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "flock is POSIX's; windows_file_test.cpp holds a file open in another process";
#else
  TempDir dir;
  write_file(dir.file("map"), "x");
  for (int mode : {LOCK_SH, LOCK_EX}) {
    SCOPED_TRACE(mode == LOCK_SH ? "shared" : "exclusive");
    ChildHolding child(dir.file("map"), mode);
    EXPECT_EQ(error_of([] { InputFile in("map"); }), "Cannot open file map");
  }
  EXPECT_NO_THROW(InputFile("map"));
#endif
}

TEST(RunLock, OneRunPerFolderAcrossProcesses) {
  TempDir dir;
  {
    RunLock first(dir.path());
    EXPECT_EQ(error_of([&] { RunLock second(dir.path()); }),
              "Another run is in progress in " + dir.path().substr(0, dir.path().size() - 1));
  }
  EXPECT_NO_THROW(RunLock again(dir.path()));
#ifndef _WIN32
  {
    ChildHolding child(dir.path(), LOCK_EX);
    EXPECT_THROW(RunLock refused(dir.path()), FileError);
  }
  EXPECT_NO_THROW(RunLock after_child(dir.path()));
#endif
}

TEST(TempFiles, OnlyThoseOfProcessesThatAreGoneAreRemoved) {
  TempDir dir;
  const std::string stale = ".tavrinel-tmp-" + std::to_string(gone_process_id()) + "-abc123";
  const std::string mine = ".tavrinel-tmp-" + std::to_string(os::process_id()) + "-abc123";
  for (const auto& name : {stale, mine, std::string(".tavrinel-tmp-x-1"), std::string("other")}) {
    write_file(dir.file(name), "x");
  }
  EXPECT_EQ(remove_stale_temp_files(dir.path()), 1u);
  EXPECT_FALSE(test::exists(dir.file(stale)));
  EXPECT_TRUE(test::exists(dir.file(mine)));
  EXPECT_TRUE(test::exists(dir.file("other")));
}

// A run that is writing (here a stopped child process, not the test itself) keeps its temporary
// file through another run's cleanup; once that process is gone the file is stale and goes.
TEST(TempFiles, TheFileOfALiveProcessStaysUntilTheProcessIsGone) {
#ifdef _WIN32
  GTEST_SKIP() << "the paused writer is a forked process, which Windows does not have";
#else
  TempDir dir;
  test::PausedChild writer(dir.path());
  ASSERT_TRUE(test::exists(writer.temp_file()));
  ASSERT_EQ(folder_of(writer.temp_file()) + "/", dir.path());
  EXPECT_EQ(remove_stale_temp_files(dir.path()), 0u);
  EXPECT_TRUE(test::exists(writer.temp_file()));
  writer.end();
  EXPECT_EQ(remove_stale_temp_files(dir.path()), 1u);
  EXPECT_FALSE(test::exists(writer.temp_file()));
#endif
}

TEST(ResolveLinks, FollowsEveryLinkFromItsOwnFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need a privilege on Windows, where paths are taken as given";
#else
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  std::filesystem::create_symlink("real/settings.ini", dir.file("hop"));
  std::filesystem::create_symlink("hop", dir.file("tavrinel.ini"));
  std::filesystem::create_symlink("loop", dir.file("loop"));
  EXPECT_EQ(resolve_links("tavrinel.ini"), "./real/settings.ini");
  EXPECT_EQ(resolve_links("plain"), "plain");
  EXPECT_EQ(error_of([] { resolve_links("loop"); }), "Unable to write to loop");
#endif
}

}  // namespace
}  // namespace tavrinel::common
