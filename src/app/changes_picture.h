// The picture of where a run's patch changes the world, for the desktop program: the patched
// map's relief with the changed blocks overlaid, as a QImage with the counts of each colour,
// and as a PNG file that carries its own colour key.
//   ChangesPicture p = changes_picture(request, 2);   // throws common::FileError
//   save_changes_picture(request, "/srv/release/changes.png");
#pragma once

#include <QImage>
#include <QString>

#include "patch/run_request.h"
#include "ui/changes_window.h"

namespace tavrinel::app {

struct ChangesPicture {
  QImage image;
  ui::ChangeLegend legend;
};

// scale: pixels per block side, 1, 2, 4 or 8.
ChangesPicture changes_picture(const patch::RunRequest& request, unsigned scale);

// Writes the picture at one pixel per block, with its key, as a PNG file through the output
// layer: the file is replaced whole or not at all, and none of the run's files (its inputs, its
// settings file, its patch, descriptor and info files) is written over. Throws
// common::FileError.
void save_changes_picture(const patch::RunRequest& request, const QString& path);

}  // namespace tavrinel::app
