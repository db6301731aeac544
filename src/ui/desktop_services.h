// The desktop's file dialogs and file manager as the windows use them: choosing a file to open
// or a name to save under, and showing a folder. Each is replaceable, so tests can answer for the
// user without a modal dialog.
//   const QString path = ui::choose_file(this, ui::FileChoice::Open, "Browse", "/srv/client");
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace tavrinel::ui {

enum class FileChoice { Open, Save };

// Asks for a file; start is the folder (or, to save, the suggested path) the dialog opens at, and
// filter the dialog's types, the first offered first ("PNG image (*.png);;All Files (*)"; empty
// for all files). Returns the chosen path, or an empty text when the user cancelled.
using FileChooser =
    std::function<QString(QWidget* parent, FileChoice choice, const QString& caption,
                          const QString& start, const QString& filter)>;
// Shows a folder in the desktop's file manager; false when nothing could show it.
using FolderOpener = std::function<bool(const QString& folder)>;

// Replace the default (a QFileDialog, and QDesktopServices) and return what they replaced; an
// empty function restores the default.
FileChooser set_file_chooser(FileChooser chooser);
FolderOpener set_folder_opener(FolderOpener opener);

QString choose_file(QWidget* parent, FileChoice choice, const QString& caption,
                    const QString& start, const QString& filter = {});
bool open_folder(const QString& folder);

}  // namespace tavrinel::ui
