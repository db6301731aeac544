// A child process that creates one of the program's temporary files in a folder, as a run that
// is writing would, and then stops (SIGSTOP) until the test ends it: a live process other than
// the test's own, whose file the stale-file cleanup must leave alone.
//   PausedChild writer(dir.path());   // writer.temp_file() exists, writer.pid() is stopped
//   writer.end();                      // killed and reaped: its file is now stale
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "common/file.h"

namespace tavrinel::test {

class PausedChild {
 public:
  explicit PausedChild(const std::string& folder) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::close(pipe_fds[0]);
      // A temporary file named as the output layer names its own: the prefix, the process id.
      const std::string name = (folder.empty() || folder.back() == '/' ? folder : folder + "/") +
                               std::string(common::kTempPrefix) + std::to_string(::getpid()) +
                               "-paused";
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) ::_exit(1);
      (void)!::write(pipe_fds[1], name.data(), name.size());
      ::close(pipe_fds[1]);
      ::raise(SIGSTOP);
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
      temp_file_.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    if (temp_file_.empty() || ::waitpid(pid_, &status, WUNTRACED) != pid_ || !WIFSTOPPED(status)) {
      end();
      throw std::runtime_error("the child did not create its temporary file and stop");
    }
  }
  ~PausedChild() { end(); }
  PausedChild(const PausedChild&) = delete;
  PausedChild& operator=(const PausedChild&) = delete;

  pid_t pid() const { return pid_; }
  // The full name of the child's temporary file.
  const std::string& temp_file() const { return temp_file_; }

  // Kills the child and waits for it, so that its process id names no process any more.
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string temp_file_;
};

}  // namespace tavrinel::test
