/*
 * Sends each request for a file or a folder to a replaceable function if one is set, and to Qt
 * otherwise. The two slots are shared by the whole program, so whoever replaces one should put
 * back the function returned by the setter.
 */
#include "ui/desktop_services.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>
#include <utility>

namespace tavrinel::ui {
namespace {

FileChooser& chooser_slot() {
  // Starts empty, and an empty std::function tests false, which is how choose_file knows to use
  // the Qt dialog.
  static FileChooser chooser;
  return chooser;
}

FolderOpener& opener_slot() {
  static FolderOpener opener;
  return opener;
}

}  // namespace

FileChooser set_file_chooser(FileChooser chooser) {
  return std::exchange(chooser_slot(), std::move(chooser));
}

FolderOpener set_folder_opener(FolderOpener opener) {
  return std::exchange(opener_slot(), std::move(opener));
}

QString choose_file(QWidget* parent, FileChoice choice, const QString& caption,
                    const QString& start, const QString& filter) {
  if (chooser_slot()) return chooser_slot()(parent, choice, caption, start, filter);
  return choice == FileChoice::Open ? QFileDialog::getOpenFileName(parent, caption, start, filter)
                                    : QFileDialog::getSaveFileName(parent, caption, start, filter);
}

bool open_folder(const QString& folder) {
  if (opener_slot()) return opener_slot()(folder);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace tavrinel::ui
