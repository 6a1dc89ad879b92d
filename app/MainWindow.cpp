#include "app/MainWindow.h"

namespace morvex {

MainWindow::MainWindow() : m_placeholder("No document open") {
    set_title("Morvex");
    set_default_size(1440, 920);
    // Hidden rather than destroyed on close, so that its owner deletes it whole
    // instead of keeping a C++ shell around a destroyed window.
    set_hide_on_close(true);
    set_child(m_placeholder);
}

} // namespace morvex
