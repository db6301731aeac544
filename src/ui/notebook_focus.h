// The notebook's page switch by Ctrl+Tab and Ctrl+Shift+Tab takes the focus to the notebook's
// tabs first, as a click on a tab does, so the field that had it is left (and stored) and the new
// page's first field does not take it.
//   ui::focus_tabs_on_page_keys(TabbedNotebook1);
#pragma once

class QTabWidget;

namespace tavrinel::ui {

void focus_tabs_on_page_keys(QTabWidget* notebook);

}  // namespace tavrinel::ui
