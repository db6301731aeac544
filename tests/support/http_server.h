// A small HTTP/1.1 server for tests, on 127.0.0.1 and an ephemeral port, with POSIX sockets or
// Winsock: it serves the files of a folder (GET /name) and answers with scripted faults: a
// status, a redirect, or silence on a connection that it holds open until the client gives up.
//   HttpServer server(site.path());
//   server.redirect("/old/Sample.inf", "/Sample.inf");
//   server.stall("/Sample-1.zip");
//   std::string url = server.url("Sample.inf");   // "http://127.0.0.1:40123/Sample.inf"
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tavrinel::test {

class HttpServer {
 public:
  // folder ends in a separator.
  explicit HttpServer(std::string folder);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  unsigned short port() const { return port_; }
  // "http://127.0.0.1:<port>/" + path.
  std::string url(const std::string& path) const;

  // Answers path ("/name") with status and an empty body.
  void status(const std::string& path, int code);
  // Answers path with 302 and a Location of to (a path on this server or a URL).
  void redirect(const std::string& path, const std::string& to);
  // Reads the request for path and never answers.
  void stall(const std::string& path);
  // Forgets every scripted answer: the folder's files are served again.
  void reset();
  // The paths requested so far, in order.
  std::vector<std::string> requests() const;

 private:
  void accept_loop();
  void serve(std::intptr_t connection);

  std::string folder_;
  std::intptr_t listener_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, int> statuses_;
  std::map<std::string, std::string> redirects_;
  std::set<std::string> stalls_;
  std::vector<std::string> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace tavrinel::test
