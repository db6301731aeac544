// The main window's share of checking a run: the log window's "Verify patch", "Show changes…"
// and "Save picture…" entries, which need the core and the settings that this window owns.
#include <QAction>
#include <QApplication>
#include <QFileDialog>

#include "app/changes_picture.h"
#include "app/main_window.h"
#include "check/verify.h"
#include "patch/run_request.h"
#include "ui/error_box.h"

namespace tavrinel::app {
namespace {

// Pixels per block side in the changes window: sharp at a zoom of a few times, quick to draw.
constexpr unsigned kWindowScale = 2;

class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

void TForm1::add_check_actions() {
  if (log_window_ == nullptr) return;
  auto add = [this](const char* name, const QString& text, void (TForm1::*handler)()) {
    auto* action = new QAction(text, log_window_);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    log_window_->add_menu_action(action);
  };
  add("VerifyPatch", "Verify patch", &TForm1::verify_patch);
  add("ShowChanges", QString::fromUtf8("Show changes…"), &TForm1::show_changes);
  add("SavePicture", QString::fromUtf8("Save picture…"), &TForm1::save_picture);
}

void TForm1::verify_patch() {
  ui::guarded([this] {
    WaitCursor wait;
    const check::VerifyReport report =
        check::verify_run(patch::request_from_settings(settings_->snapshot(), working_dir_));
    if (log_window_ == nullptr) return;
    for (const std::string& line : check::report_lines(report)) log_window_->append_line(line);
  });
}

void TForm1::show_changes() {
  ui::guarded([this] {
    ChangesPicture picture;
    {
      WaitCursor wait;
      picture = changes_picture(patch::request_from_settings(settings_->snapshot(), working_dir_),
                                kWindowScale);
    }
    if (!changes_window_) changes_window_ = std::make_unique<ui::ChangesWindow>();
    changes_window_->set_picture(std::move(picture.image), kWindowScale, picture.legend);
    changes_window_->show();
    changes_window_->raise();
    changes_window_->activateWindow();
  });
}

void TForm1::save_picture() {
  ui::guarded([this] {
    const QString path = QFileDialog::getSaveFileName(
        log_window_, QString::fromUtf8("Save picture…"),
        QString::fromStdString(working_dir_ + "changes.png"), "PNG pictures (*.png)");
    if (path.isEmpty()) return;
    WaitCursor wait;
    save_changes_picture(patch::request_from_settings(settings_->snapshot(), working_dir_), path);
  });
}

}  // namespace tavrinel::app
