// The picture of where a run's patch changes the world, for the Qt program: the core's picture
// as a QImage with the counts of each colour for the changes window's legend.
//   ChangesPicture p = to_qt(desk::changes_picture(request, 2));
#pragma once

#include <QImage>

#include "desk/check_actions.h"
#include "ui/changes_window.h"

namespace tavrinel::app {

struct ChangesPicture {
  QImage image;
  ui::ChangeLegend legend;
};

ChangesPicture to_qt(const desk::ChangesPicture& picture);

}  // namespace tavrinel::app
