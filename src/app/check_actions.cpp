// The main window's share of checking a run: the log window's "Verify patch", "Show changes…",
// "Save picture…" (also in the changes window's context menu) and "Pack release…" entries, which
// need the core and the settings that this window owns.
#include <QAction>
#include <QApplication>

#include "app/changes_picture.h"
#include "app/main_window.h"
#include "check/pack.h"
#include "check/verify.h"
#include "patch/patch_kind.h"
#include "patch/run_request.h"
#include "ui/desktop_services.h"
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

patch::RunRequest TForm1::stored_request() const {
  patch::RunRequest request = patch::request_from_settings(settings_->snapshot(), working_dir_);
  request.settings_path = settings_->path();
  return request;
}

void TForm1::add_check_actions() {
  if (log_window_ == nullptr) return;
  // "Save log…" writes over none of the run's files either.
  log_window_->set_protected_files([this] { return patch::run_file_ids(stored_request()); });
  auto add = [this](const char* name, const QString& text, void (TForm1::*handler)()) {
    auto* action = new QAction(text, log_window_);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    log_window_->add_menu_action(action);
  };
  add("VerifyPatch", "Verify patch", &TForm1::verify_patch);
  add("ShowChanges", QString::fromUtf8("Show changes…"), &TForm1::show_changes);
  add("SavePicture", QString::fromUtf8("Save picture…"), &TForm1::save_picture);
  add("PackRelease", QString::fromUtf8("Pack release…"), &TForm1::pack_release);
}

void TForm1::verify_patch() {
  ui::guarded([this] {
    WaitCursor wait;
    const check::VerifyReport report = check::verify_run(stored_request());
    if (log_window_ == nullptr) return;
    for (const std::string& line : check::report_lines(report)) log_window_->append_line(line);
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
