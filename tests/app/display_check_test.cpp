// When the desktop program gives up before Qt would abort: no display set, or an X display that
// no server answers; a named platform and a Wayland display are taken on trust.
#include "app/display_check.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tavrinel::app {
namespace {

struct Case {
  const char* what;
  std::vector<const char*> args;  // after the program's name
  std::map<std::string, std::string> environment;
  bool server_answers;
  const char* line;  // nullptr: a window can be expected
};

TEST(DisplayCheck, SaysWhyNoWindowCanBeOpened) {
  const char* const unset =
      "tavrinel: no display to open a window on (DISPLAY is not set); start it from a desktop "
      "session, or use tavrinel-cli";
  const char* const unanswered =
      "tavrinel: no display to open a window on (no X server answers at DISPLAY :99); start it "
      "from a desktop session, or use tavrinel-cli";
  const Case cases[] = {
      {"nothing set", {}, {}, false, unset},
      {"empty DISPLAY", {}, {{"DISPLAY", ""}}, true, unset},
      {"DISPLAY answers", {}, {{"DISPLAY", ":99"}}, true, nullptr},
      {"DISPLAY unanswered", {}, {{"DISPLAY", ":99"}}, false, unanswered},
      {"xcb named, unanswered",
       {},
       {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":99"}},
       false,
       unanswered},
      {"xcb named, no DISPLAY",
       {},
       {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "w"}},
       true,
       unset},
      {"offscreen named", {}, {{"QT_QPA_PLATFORM", "offscreen"}}, false, nullptr},
      {"a fallback list", {}, {{"QT_QPA_PLATFORM", "xcb;offscreen"}}, false, nullptr},
      {"platform argument", {"-platform", "offscreen"}, {}, false, nullptr},
      {"platform argument with =", {"--platform=vnc"}, {{"DISPLAY", ":99"}}, false, nullptr},
      {"Wayland display",
       {},
       {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":99"}},
       false,
       nullptr},
      {"other arguments", {"-style", "fusion"}, {{"DISPLAY", ":99"}}, false, unanswered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<const char*> argv{"tavrinel"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<std::string> probed;
    const auto line = display_problem(
        static_cast<int>(argv.size()), argv.data(),
        [&](const char* name) -> const char* {
          auto it = c.environment.find(name);
          return it == c.environment.end() ? nullptr : it->second.c_str();
        },
        [&](const char* display) {
          probed.emplace_back(display);
          return c.server_answers;
        });
    if (c.line == nullptr) {
      EXPECT_EQ(line, std::nullopt);
    } else {
      EXPECT_EQ(line, std::optional<std::string>(c.line));
    }
    // Only a set DISPLAY is asked, and only where X would be used.
    for (const std::string& display : probed) EXPECT_EQ(display, ":99");
  }
}

TEST(DisplayCheck, AnUnusedDisplayNumberDoesNotAnswer) {
  EXPECT_FALSE(x_display_answers(":4093"));
  EXPECT_FALSE(x_display_answers("/nonexistent/socket:0"));
}

}  // namespace
}  // namespace tavrinel::app
