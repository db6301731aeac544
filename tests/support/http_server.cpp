/*
 * Answers HTTP requests on a loopback port from files in a folder, unless the test has scripted
 * another answer for the path. The constructor listens and starts an accepting thread, which gives
 * each connection a thread of its own for a single request. Those threads look up the scripts and
 * log the path under the mutex that the test's calls also take. Waits for input last 50 ms at a
 * time, so that the loops notice the stop flag and the destructor can join the threads.
 */
#include "support/http_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavrinel::test {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
void close_socket(Socket s) { closesocket(s); }
struct Winsock {
  Winsock() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
};
#else
using Socket = int;
void close_socket(Socket s) { ::close(s); }
#endif

Socket as_socket(std::intptr_t s) { return static_cast<Socket>(s); }

// Whether s has something to read within 50 ms.
bool readable(Socket s) {
  // select overwrites the set, and on some systems the timeout, so both are built anew for each
  // call. A connection closed by the peer also counts as readable; recv then returns 0.
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval wait{0, 50000};
  return select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &wait) > 0;
}

void send_all(Socket s, const std::string& bytes) {
  // send may take only part of the bytes, so the loop goes on from where it stopped; on an error
  // the rest is dropped.
  for (std::size_t at = 0; at < bytes.size();) {
    const auto n = ::send(s, bytes.data() + at, static_cast<int>(bytes.size() - at), 0);
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

// headers is either empty or whole lines that each end in \r\n, because the Connection line
// follows it directly.
std::string answer(int code, const std::string& reason, const std::string& headers,
                   const std::string& body) {
  return "HTTP/1.1 " + std::to_string(code) + " " + reason +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
         "Connection: close\r\n\r\n" + body;
}

}  // namespace

HttpServer::HttpServer(std::string folder) : folder_(std::move(folder)) {
#ifdef _WIN32
  static Winsock winsock;
#endif
  const Socket s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname reads the choice back for url().
  address.sin_port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(s, 16) != 0) {
    close_socket(s);
    throw std::runtime_error("the test server cannot listen on 127.0.0.1");
  }
  socklen_t size = sizeof(address);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  listener_ = static_cast<std::intptr_t>(s);
  // Started last, since the thread reads listener_ at once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpServer::~HttpServer() {
  stopping_ = true;
  // The acceptor is joined first: it alone adds to connections_, so the loop below then walks a
  // vector that no longer changes.
  acceptor_.join();
  for (std::thread& t : connections_) t.join();
  close_socket(as_socket(listener_));
}

std::string HttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

void HttpServer::status(const std::string& path, int code) {
  const std::lock_guard lock(mutex_);
  statuses_[path] = code;
}

void HttpServer::redirect(const std::string& path, const std::string& to) {
  const std::lock_guard lock(mutex_);
  redirects_[path] = to;
}

void HttpServer::stall(const std::string& path) {
  const std::lock_guard lock(mutex_);
  stalls_.insert(path);
}

// The log of requests stays; only the scripts go.
void HttpServer::reset() {
  const std::lock_guard lock(mutex_);
  statuses_.clear();
  redirects_.clear();
  stalls_.clear();
}

std::vector<std::string> HttpServer::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

void HttpServer::accept_loop() {
  const Socket listener = as_socket(listener_);
  while (!stopping_) {
    if (!readable(listener)) continue;
    const Socket c = ::accept(listener, nullptr, nullptr);
#ifdef _WIN32
    if (c == INVALID_SOCKET) continue;
#else
    if (c < 0) continue;
#endif
    connections_.emplace_back([this, c] { serve(static_cast<std::intptr_t>(c)); });
  }
}

void HttpServer::serve(std::intptr_t connection) {
  const Socket c = as_socket(connection);
  std::string request;
  // The blank line that ends the headers may arrive split over two reads, so the whole text so far
  // is searched.
  while (!stopping_ && request.find("\r\n\r\n") == std::string::npos) {
    if (!readable(c)) continue;
    char buffer[4096];
    const auto n = ::recv(c, buffer, sizeof(buffer), 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<std::size_t>(n));
    // A client that does not speak HTTP (a TLS handshake, say) gets a plain refusal.
    if (request[0] < 'A' || request[0] > 'Z') break;
  }
  if (!request.empty() && (request[0] < 'A' || request[0] > 'Z')) {
    send_all(c, answer(400, "Bad Request", "", ""));
    close_socket(c);
    return;
  }
  // "GET /Sample.inf HTTP/1.1" gives the method "GET" and the path "/Sample.inf", so scripts need
  // the leading slash that url() adds by itself.
  std::istringstream line(request.substr(0, request.find("\r\n")));
  std::string method;
  std::string path;
  line >> method >> path;
  int code = 0;
  std::string location;
  bool stalled = false;
  {
    // The script is copied out and the lock released before any answer is sent; a stalled
    // connection would otherwise block the other threads and reset(). A stall wins over a
    // redirect, and a redirect over a status.
    const std::lock_guard lock(mutex_);
    requests_.push_back(path);
    if (auto s = statuses_.find(path); s != statuses_.end()) code = s->second;
    if (auto r = redirects_.find(path); r != redirects_.end()) location = r->second;
    stalled = stalls_.count(path) != 0;
  }
  if (stalled) {
    // Silence until the client gives up (closes) or the server stops.
    while (!stopping_) {
      if (!readable(c)) continue;
      char buffer[512];
      if (::recv(c, buffer, sizeof(buffer), 0) <= 0) break;
    }
  } else if (method != "GET") {
    send_all(c, answer(405, "Method Not Allowed", "", ""));
  } else if (!location.empty()) {
    send_all(c, answer(302, "Found", "Location: " + location + "\r\n", ""));
  } else if (code != 0) {
    send_all(c, answer(code, "Scripted", "", ""));
  } else {
    std::ifstream file(folder_ + path.substr(1), std::ios::binary);
    if (path.size() < 2 || path.find("..") != std::string::npos || !file) {
      send_all(c, answer(404, "Not Found", "", ""));
    } else {
      std::ostringstream body;
      body << file.rdbuf();
      send_all(c, answer(200, "OK", "Content-Type: application/octet-stream\r\n", body.str()));
    }
  }
#ifdef _WIN32
  ::shutdown(c, SD_SEND);
#else
  ::shutdown(c, SHUT_WR);
#endif
  close_socket(c);
}

}  // namespace tavrinel::test
