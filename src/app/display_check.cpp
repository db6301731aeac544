/*
 * Decides, before Qt starts, whether a window can be expected to open, and words the reason when
 * it can't. The evidence is taken in order: command line, then environment, and last a real
 * connection to the X server. Environment and probe come in as callables, so the decision can run
 * without either being real.
 */
#include "app/display_check.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string_view>

namespace tavrinel::app {
namespace {

bool set(const char* value) { return value != nullptr && *value != '\0'; }

std::string no_display_line(const std::string& why) {
  return "tavrinel: no display to open a window on (" + why +
         "); start it from a desktop session, or use tavrinel-cli";
}

}  // namespace

std::optional<std::string> display_problem(int argc, const char* const* argv,
                                           const EnvironmentLookup& environment,
                                           const DisplayProbe& x_display_answers) {
  std::span<const char* const> args(argv, argc > 0 ? static_cast<std::size_t>(argc) : 0);
  // Drops the program's name; with argc 0 the span is already empty and subspan(1) would be out of
  // range.
  if (!args.empty()) args = args.subspan(1);
  const auto names_platform = [](std::string_view arg) {
    return arg == "-platform" || arg == "--platform" || arg.starts_with("-platform=") ||
           arg.starts_with("--platform=");
  };
  if (std::ranges::any_of(args, names_platform)) return std::nullopt;
  const char* platform = environment("QT_QPA_PLATFORM");
  // "xcb" alone and "xcb:" with options both count; "xcbx" would not, and is taken on trust like
  // other platforms.
  const bool xcb_named = set(platform) && (std::string_view(platform) == "xcb" ||
                                           std::string_view(platform).starts_with("xcb:"));
  if (set(platform) && !xcb_named) return std::nullopt;
  if (!xcb_named && set(environment("WAYLAND_DISPLAY"))) return std::nullopt;

  const char* display = environment("DISPLAY");
  if (!set(display)) return no_display_line("DISPLAY is not set");
  if (!x_display_answers(display)) {
    return no_display_line("no X server answers at DISPLAY " + std::string(display));
  }
  return std::nullopt;
}

bool x_display_answers(const char* display) {
  xcb_connection_t* connection = xcb_connect(display, nullptr);
  // xcb_connect returns a connection object even on failure, never null, so the error is asked for
  // here and the disconnect is due either way.
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answers;
}

int report_no_display(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  return 1;
}

}  // namespace tavrinel::app
