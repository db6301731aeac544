// http_get through libcurl.
#include <curl/curl.h>

#include <exception>
#include <mutex>

#include "check/http_get.h"
#include "common/ascii_case.h"

namespace tavrinel::check {
namespace {

struct Transfer {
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
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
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

std::string reason_of(CURLcode code, const char* detail, const HttpOptions& options) {
  std::string why = detail[0] != '\0' ? detail : curl_easy_strerror(code);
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
  static std::once_flag started;
  std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  HttpResult result;
  // curl would take a URL without a scheme for http; the updater would not.
  const auto scheme = url.substr(0, url.find("://"));
  if (!common::equal_ignoring_ascii_case(scheme, "http") &&
      !common::equal_ignoring_ascii_case(scheme, "https")) {
    result.reason = "not an http or https URL";
    return result;
  }
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    result.reason = "the HTTP client could not start";
    return result;
  }
  Transfer transfer{curl, &out, 0, nullptr};
  char detail[CURL_ERROR_SIZE] = {};
  const long timeout = static_cast<long>(options.timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(options.max_redirects));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
  // A server that accepts and then stays silent: less than a byte a second for the timeout.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeout);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "tavrinel-check-upload");
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (transfer.failure) std::rethrow_exception(transfer.failure);

  result.bytes = transfer.bytes;
  if (code != CURLE_OK) {
    result.reason = reason_of(code, detail, options);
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
