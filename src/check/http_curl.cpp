// http_get through libcurl, loaded on the first request: a program that never checks an upload
// does not pay at every start for loading libcurl and the TLS and directory libraries it needs.
#include <curl/curl.h>
#include <dlfcn.h>

#include <exception>

#include "check/http_get.h"
#include "common/ascii_case.h"

namespace tavrinel::check {
namespace {

// The libcurl calls that http_get makes, from the library of the ABI it was built against.
struct Curl {
  CURLcode (*global_init)(long) = nullptr;
  CURL* (*easy_init)() = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_perform)(CURL*) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
};

template <typename Function>
bool bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// The loaded library, started once; nullptr when it cannot be loaded.
const Curl* curl_library() {
  static const Curl* const loaded = []() -> const Curl* {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static Curl curl;
    if (!bind(library, "curl_global_init", curl.global_init) ||
        !bind(library, "curl_easy_init", curl.easy_init) ||
        !bind(library, "curl_easy_setopt", curl.easy_setopt) ||
        !bind(library, "curl_easy_perform", curl.easy_perform) ||
        !bind(library, "curl_easy_getinfo", curl.easy_getinfo) ||
        !bind(library, "curl_easy_cleanup", curl.easy_cleanup) ||
        !bind(library, "curl_easy_strerror", curl.easy_strerror) ||
        curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      return nullptr;
    }
    return &curl;
  }();
  return loaded;
}

struct Transfer {
  const Curl* lib = nullptr;
  CURL* curl = nullptr;
  common::ByteSink* out = nullptr;
  std::uint64_t bytes = 0;
  std::exception_ptr failure;
};

// The body of a 2xx answer goes to the sink; redirects' and errors' bodies are dropped.
std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  long status = 0;
  t.lib->easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return n;
  try {
    t.out->write(common::Bytes(reinterpret_cast<const std::uint8_t*>(data), n));
  } catch (...) {
    t.failure = std::current_exception();
    return 0;  // ends the transfer
  }
  t.bytes += n;
  return n;
}

std::string reason_of(const Curl& lib, CURLcode code, const char* detail,
                      const HttpOptions& options) {
  std::string why = detail[0] != '\0' ? detail : lib.easy_strerror(code);
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "timed out: no answer within " + std::to_string(options.timeout_seconds) + " s";
    case CURLE_TOO_MANY_REDIRECTS:
      return "more than " + std::to_string(options.max_redirects) + " redirects";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return "TLS error: " + why;
    case CURLE_COULDNT_RESOLVE_HOST:
      return "host not found: " + why;
    case CURLE_COULDNT_CONNECT:
      return "could not connect: " + why;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return "not an http or https URL";
    default:
      return why;
  }
}

}  // namespace

HttpResult http_get(const std::string& url, common::ByteSink& out, const HttpOptions& options) {
  HttpResult result;
  // curl would take a URL without a scheme for http; the updater would not.
  const auto scheme = url.substr(0, url.find("://"));
  if (!common::equal_ignoring_ascii_case(scheme, "http") &&
      !common::equal_ignoring_ascii_case(scheme, "https")) {
    result.reason = "not an http or https URL";
    return result;
  }
  const Curl* lib = curl_library();
  CURL* curl = lib == nullptr ? nullptr : lib->easy_init();
  if (curl == nullptr) {
    result.reason = "the HTTP client could not start";
    return result;
  }
  Transfer transfer{lib, curl, &out, 0, nullptr};
  char detail[CURL_ERROR_SIZE] = {};
  const long timeout = static_cast<long>(options.timeout_seconds);
  lib->easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  lib->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  lib->easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(options.max_redirects));
  lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
  // A server that accepts and then stays silent: less than a byte a second for the timeout.
  lib->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  lib->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeout);
  lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib->easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_body);
  lib->easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  lib->easy_setopt(curl, CURLOPT_USERAGENT, "tavrinel-check-upload");
  const CURLcode code = lib->easy_perform(curl);
  long status = 0;
  lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  lib->easy_cleanup(curl);
  if (transfer.failure) std::rethrow_exception(transfer.failure);

  result.bytes = transfer.bytes;
  if (code != CURLE_OK) {
    result.reason = reason_of(*lib, code, detail, options);
  } else if (status >= 200 && status <= 299) {
    result.outcome = HttpOutcome::Received;
    result.status = status;
  } else {
    result.outcome = HttpOutcome::Status;
    result.status = status;
  }
  return result;
}

}  // namespace tavrinel::check
