// The main window's share of checking a run: the log window's "Verify patch", "Show changes…",
// "Save picture…" (also in the changes window's context menu), "Pack release…" and "Check
// upload…" entries, which need the core and the settings that this window owns.
#include "desk/check_actions.h"

#include <QAction>
#include <QApplication>

#include "app/changes_picture.h"
#include "app/main_window.h"
#include "check/pack.h"
#include "check/verify.h"
#include "desk/fields.h"
#include "desk/log_model.h"
#include "patch/patch_kind.h"
#include "patch/run_request.h"
#include "ui/desktop_services.h"
#include "ui/error_box.h"

namespace tavrinel::app {
namespace {

using desk::kWindowScale;

class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

patch::RunRequest TForm1::stored_request() const {
  return desk::stored_request(*settings_, working_dir_);
}

void TForm1::add_check_actions() {
  if (log_window_ == nullptr) return;
  // "Save log…" writes over none of the run's files either.
  log_window_->set_protected_files([this] { return patch::run_file_ids(stored_request()); });
  for (const desk::LogMenuEntry& entry : desk::log_menu()) {
    void (TForm1::*handler)() = nullptr;
    switch (entry.action) {
      case desk::LogAction::VerifyPatch:
        handler = &TForm1::verify_patch;
        break;
      case desk::LogAction::ShowChanges:
        handler = &TForm1::show_changes;
        break;
      case desk::LogAction::SavePicture:
        handler = &TForm1::save_picture;
        break;
      case desk::LogAction::PackRelease:
        handler = &TForm1::pack_release;
        break;
      case desk::LogAction::CheckUpload:
        handler = &TForm1::check_upload;
        break;
      default:
        continue;  // the log window's own
    }
    auto* action =
        new QAction(QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size())),
                    log_window_);
    action->setObjectName(
        QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size())));
    connect(action, &QAction::triggered, this, handler);
    log_window_->add_menu_action(action);
  }
}

void TForm1::verify_patch() {
  ui::guarded([this] {
    WaitCursor wait;
    const std::vector<std::string> lines = desk::verify_lines(stored_request());
    if (log_window_ == nullptr) return;
    for (const std::string& line : lines) log_window_->append_line(line);
  });
}

void TForm1::pack_release() {
  ui::guarded([this] {
    check::PackResult result;
    {
      WaitCursor wait;
      result = check::pack_release(stored_request());
    }
    if (log_window_ == nullptr) return;
    for (const std::string& line : check::report_lines(result.verify)) {
      log_window_->append_line(line);
    }
    for (const std::string& line : check::pack_lines(result)) log_window_->append_line(line);
  });
}

void TForm1::check_upload() {
  ui::guarded([this] {
    std::vector<std::string> lines;
    {
      WaitCursor wait;
      lines = desk::check_upload_lines(stored_request());
    }
    if (log_window_ == nullptr) return;
    for (const std::string& line : lines) log_window_->append_line(line);
  });
}

void TForm1::refresh_changes() {
  if (!changes_window_ || !changes_window_->isVisible()) return;
  const QString title = changes_window_->windowTitle();
  const QString earlier = QStringLiteral(" (an earlier run)");
  try {
    WaitCursor wait;
    ChangesPicture picture = changes_picture(stored_request(), kWindowScale);
    changes_window_->set_picture(std::move(picture.image), kWindowScale, picture.legend);
    if (title.endsWith(earlier)) changes_window_->setWindowTitle(title.chopped(earlier.size()));
  } catch (const std::exception&) {
    // This run left nothing to draw (no patched map, say): the window says what it still shows.
    if (!title.endsWith(earlier)) changes_window_->setWindowTitle(title + earlier);
  }
}

void TForm1::show_changes() {
  ui::guarded([this] {
    ChangesPicture picture;
    {
      WaitCursor wait;
      picture = changes_picture(stored_request(), kWindowScale);
    }
    if (!changes_window_) {
      changes_window_ = std::make_unique<ui::ChangesWindow>();
      connect(changes_window_.get(), &ui::ChangesWindow::save_picture_requested, this,
              &TForm1::save_picture);
    }
    changes_window_->set_picture(std::move(picture.image), kWindowScale, picture.legend);
    changes_window_->show();
    changes_window_->raise();
    changes_window_->activateWindow();
  });
}

void TForm1::save_picture() {
  ui::guarded([this] {
    // The dialog belongs to the window the entry was chosen in: the log or the changes window.
    QWidget* parent = QApplication::activeWindow();
    QString path = ui::choose_file(parent != nullptr ? parent : log_window_, ui::FileChoice::Save,
                                   QString::fromUtf8("Save picture…"),
                                   QString::fromStdString(working_dir_ + "changes.png"),
                                   QStringLiteral("PNG image (*.png);;All Files (*)"));
    if (path.isEmpty()) return;
    // A PNG file is named as one, as tavrinel-cli picture insists.
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) path += QStringLiteral(".png");
    WaitCursor wait;
    save_changes_picture(stored_request(), path);
  });
}

}  // namespace tavrinel::app
