// Code pages through Windows' own conversions.
#include <windows.h>

#include "common/code_page.h"
#include "common/windows_path.h"

namespace tavrinel::common {
namespace {

std::wstring wide_of(UINT code_page, DWORD flags, std::string_view bytes, bool& ok) {
  ok = true;
  std::wstring wide;
  if (bytes.empty()) return wide;
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(code_page, flags, bytes.data(), size, nullptr, 0);
  if (n <= 0) {
    ok = false;
    return wide;
  }
  wide.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(code_page, flags, bytes.data(), size, wide.data(), n);
  return wide;
}

class WindowsCodePage final : public CodePage {
 public:
  explicit WindowsCodePage(UINT number) : number_(number) {}

  std::string name() const override { return "ANSI code page " + std::to_string(number_); }

  std::string to_utf8(std::string_view bytes) const override {
    bool ok = true;
    return windows::utf8_of(wide_of(number_, 0, bytes, ok));
  }

  std::optional<std::string> from_utf8(std::string_view utf8) const override {
    bool ok = true;
    const std::wstring wide = wide_of(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, ok);
    if (!ok) return std::nullopt;
    std::string bytes;
    if (wide.empty()) return bytes;
    const int size = static_cast<int>(wide.size());
    BOOL used_default = FALSE;
    const int n = WideCharToMultiByte(number_, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0,
                                      nullptr, &used_default);
    if (n <= 0 || used_default) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(number_, WC_NO_BEST_FIT_CHARS, wide.data(), size, bytes.data(), n, nullptr,
                        &used_default);
    // A character that the code page lacks but maps without a default character still has to
    // come back as itself.
    if (used_default || wide_of(number_, 0, bytes, ok) != wide) return std::nullopt;
    return bytes;
  }

 private:
  UINT number_;
};

}  // namespace

const CodePage* ansi_code_page() {
  static const std::unique_ptr<CodePage> ansi =
      GetACP() == CP_UTF8 ? nullptr : windows_code_page(GetACP());
  return ansi.get();
}

std::unique_ptr<CodePage> windows_code_page(unsigned number) {
  if (!IsValidCodePage(number)) return nullptr;
  return std::make_unique<WindowsCodePage>(number);
}

}  // namespace tavrinel::common
