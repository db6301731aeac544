/*
 * Builds the window's texts and turns the start of a run into window calls.
 */
#include "desk/run_view.h"

#include "common/message_text.h"
#include "common/version.h"
#include "patch/patch_run.h"

namespace tavrinel::desk {

std::string main_window_caption() {
  return "Tavrinel V" + std::string(common::kVersionText) + " Final";
}

std::string error_box_text(std::string_view message) { return common::message_text(message); }

void RunShow::run_started() {
  view_.set_run_enabled(false);
  view_.show_log();
  view_.clear_log();
}

void create_files(const std::function<patch::RunRequest()>& make_request,
                  patch::RunObserver& observer) {
  patch::RunRequest request;
  // Only make_request is inside the try: a failure of run_patch must not reach this handler, whose
  // run_started would clear that run's log.
  try {
    request = make_request();
  } catch (...) {
    observer.run_started();
    observer.run_ended();
    throw;
  }
  patch::run_patch(request, observer);
}

}  // namespace tavrinel::desk
