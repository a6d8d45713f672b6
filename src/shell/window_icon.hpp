#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace quorvel::shell {

/// The window and taskbar icon: 256 × 256 RGBA, drawn when the program starts (nothing to ship).
GdkPixbuf* make_window_icon();

}  // namespace quorvel::shell
