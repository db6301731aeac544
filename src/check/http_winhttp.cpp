// http_get through WinHTTP, which every Windows has (winhttp.dll).
#include <windows.h>
#include <winhttp.h>

#include <string>
#include <vector>

#include "check/http_get.h"

namespace tavrinel::check {
namespace {

// The length is passed explicitly, so n counts no terminator and the string comes out exactly as
// long as the text. Empty text returns early because MultiByteToWideChar fails on a length of
// zero. The first call only measures, the second converts.
std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// Owns one WinHTTP handle and closes it on every way out of http_get, a throwing sink included.
// Copying is deleted because two owners would close the same handle twice. Locals are destroyed in
// reverse order, so the request closes before its connection and the connection before its
// session.
class Handle {
 public:
  explicit Handle(HINTERNET h) : h_(h) {}
  ~Handle() {
    if (h_ != nullptr) WinHttpCloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_;
};

std::string system_text(DWORD error) {
  wchar_t* text = nullptr;
  // WinHTTP keeps the texts of its own error codes in winhttp.dll, so that module is searched
  // along with the system's table. With ALLOCATE_BUFFER the function stores a pointer to memory it
  // allocates itself, hence the cast of &text and the LocalFree below.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                     FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 GetModuleHandleW(L"winhttp.dll"), error, 0,
                                 reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string result;
  if (n != 0 && text != nullptr) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    result.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), result.data(), size, nullptr,
                        nullptr);
    // System messages usually end in a full stop and a line break; trimming them lets the text
    // stand inside a report line.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == ' ' || result.back() == '.')) {
      result.pop_back();
    }
  }
  if (text != nullptr) LocalFree(text);
  return result.empty() ? "error " + std::to_string(error) : result;
}

// Codes with a wording of their own ignore the system's text; the groups that need detail append
// it after a fixed prefix. The prefixes are those of the libcurl version, so reports read alike on
// both platforms. http_get also passes in a redirect code that it chose itself.
std::string reason_of(DWORD error, const HttpOptions& options) {
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // the socket's own, as some WinHTTP implementations pass it on
      return "timed out: no answer within " + std::to_string(options.timeout_seconds) + " s";
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return "more than " + std::to_string(options.max_redirects) + " redirects";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      return "TLS error: " + system_text(error);
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "host not found: " + system_text(error);
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case WSAECONNREFUSED:
      return "could not connect: " + system_text(error);
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
    case ERROR_WINHTTP_INVALID_URL:
      return "not an http or https URL";
    default:
      return system_text(error);
  }
}

// Reads GetLastError, so it has to be called straight after the call that failed: another API call
// in between could replace the code. The handles in http_get close only after this result has been
// built.
HttpResult unreachable(const HttpOptions& options) {
  HttpResult result;
  result.reason = reason_of(GetLastError(), options);
  return result;
}

}  // namespace

// The result stays Unreachable until a status or a complete body has been seen, so each early
// return already carries the right outcome. What the sink throws passes through unchanged.
HttpResult http_get(const std::string& url, common::ByteSink& out, const HttpOptions& options) {
  const std::wstring wide = widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  // A length of -1 with a null pointer asks WinHttpCrackUrl for a pointer into the given string
  // instead of a copy. The parts therefore live only as long as wide, and they are not terminated,
  // which is why host and path are copied by length below.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
    HttpResult result;
    result.reason = "not an http or https URL";
    return result;
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The extra info is the query with its question mark: "/patches/Sample.inf" and "?v=2" give
  // "/patches/Sample.inf?v=2". A URL that ends at its host has neither part and asks for "/".
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  const Handle session(WinHttpOpen(L"tavrinel-check-upload", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return unreachable(options);
  const int ms = static_cast<int>(options.timeout_seconds * 1000);
  // The four limits are for resolving, connecting, sending and receiving, each on its own: 10
  // seconds gives 10000 ms for each step, not for the whole download.
  WinHttpSetTimeouts(session.get(), ms, ms, ms, ms);
  const Handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return unreachable(options);
  const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  const Handle request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!request) return unreachable(options);
  DWORD redirects = options.max_redirects;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects,
                   sizeof(redirects));
  DWORD answer_ms = static_cast<DWORD>(ms);
  // The receive timeout above applies to single reads; this option bounds the wait for the
  // complete response headers, which otherwise has its own default.
  WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &answer_ms,
                   sizeof(answer_ms));
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                          0, 0, 0) ||
      !WinHttpReceiveResponse(request.get(), nullptr)) {
    return unreachable(options);
  }
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return unreachable(options);
  }
  HttpResult result;
  result.status = static_cast<long>(status);
  if (status < 200 || status > 299) {
    // A redirect still standing once the bound is reached is a redirect too many.
    DWORD location_size = 0;
    // This call is meant to fail: without a buffer, a header that exists gives
    // ERROR_INSUFFICIENT_BUFFER and its size, and a missing one gives another error. GetLastError
    // must follow directly.
    WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &location_size, WINHTTP_NO_HEADER_INDEX);
    const bool has_location = GetLastError() == ERROR_INSUFFICIENT_BUFFER && location_size > 0;
    if (status >= 300 && status <= 399 && has_location) {
      result.reason = reason_of(ERROR_WINHTTP_REDIRECT_FAILED, options);
      // Status goes back to 0 because this result is Unreachable and is explained by its reason. A
      // 304 without a Location header does not come here and is reported as a Status.
      result.status = 0;
      return result;
    }
    result.outcome = HttpOutcome::Status;
    return result;
  }
  std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
  for (;;) {
    DWORD got = 0;
    if (!WinHttpReadData(request.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
      // The connection broke inside the body. What was read before is already in out, so the
      // caller must go by the outcome and not by the presence of data; bytes still says how much
      // was written.
      HttpResult failed = unreachable(options);
      failed.bytes = result.bytes;
      return failed;
    }
    // A successful read of zero bytes is WinHTTP's sign that the body is complete.
    if (got == 0) break;
    out.write(common::Bytes(buffer).first(got));
    result.bytes += got;
  }
  result.outcome = HttpOutcome::Received;
  return result;
}

}  // namespace tavrinel::check
