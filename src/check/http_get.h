// Downloads over HTTP and HTTPS, as the players' updater fetches the info file and the archives:
// one GET, redirects followed up to a bound, a timeout on a server that stops answering, and
// every failure named (the status, a timeout, a TLS error, a refused connection). libcurl on
// Linux (http_curl.cpp), WinHTTP on Windows (http_winhttp.cpp); the build picks one.
//   HttpResult r = http_get("https://example.org/patches/Sample.inf", out, {});
//   if (r.outcome == HttpOutcome::Received) ... r.bytes went to out
#pragma once

#include <cstdint>
#include <string>

#include "common/byte_sink.h"

namespace tavrinel::check {

struct HttpOptions {
  // Seconds without progress (no connection, no answer, no byte of the body) before giving up.
  unsigned timeout_seconds = 30;
  // Redirects followed before giving up.
  unsigned max_redirects = 5;
};

enum class HttpOutcome {
  Received,     // a 2xx answer, its body written to out
  Status,       // an answer with another status (after the redirects): status says which
  Unreachable,  // no answer: reason says why
};

struct HttpResult {
  HttpOutcome outcome = HttpOutcome::Unreachable;
  long status = 0;
  std::string reason;  // for Unreachable: "timed out: ...", "TLS error: ...", ...
  std::uint64_t bytes = 0;
};

// GETs url (http:// or https:// only) and writes the body of a 2xx answer to out; the body of
// any other answer is dropped. A failed write to out (common::FileError) is thrown.
HttpResult http_get(const std::string& url, common::ByteSink& out, const HttpOptions& options);

}  // namespace tavrinel::check
