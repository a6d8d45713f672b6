/*
 * Answers one window request for the GTK window as JSON: action requests act on the window and
 * return null, and queries read its state, geometry, monitors or theme. Positions and sizes come
 * from GTK in logical pixels and are multiplied by a scale factor before being reported. Queries
 * that need the window's GDK surface report false, zero or null while the window is not yet
 * realized.
 */
#include "shell/gtk/window_answers.hpp"

#include <string>

namespace quorvel::shell::gtk {
namespace {

using nlohmann::json;

bool has_state(GtkWindow* window, GdkWindowState state) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    // Before realization there is no GDK window, and every state reads false.
    return gdk_window && (gdk_window_get_state(gdk_window) & state) != 0;
}

int scale(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

// Positions and sizes are reported in physical pixels.
json position(int x, int y, int factor) { return position_json(x * factor, y * factor); }
// For example, a 1280 × 720 window at scale factor 2 reports 2560 × 1440.
json size(int width, int height, int factor) { return size_json(width * factor, height * factor); }

json monitor_json(GdkMonitor* monitor) {
    // A missing monitor is reported as null rather than as an object.
    if (!monitor) return nullptr;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    // The geometry is scaled by the monitor's own factor, not the window's.
    int factor = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return {{"name", model ? json(model) : json(nullptr)},
            {"position", position(area.x, area.y, factor)},
            {"size", size(area.width, area.height, factor)},
            {"scaleFactor", factor}};
}

void start_dragging(GtkWindow* window) {
    // The move follows the pointer from where it is now. When the button was already released
    // before the page's message arrived, a move would wait for a release that never comes.
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(GTK_WIDGET(window)));
    GdkModifierType buttons{};
    gdk_device_get_state(pointer, root, nullptr, &buttons);
    // With button 1 not held, no move is started.
    if (!(buttons & GDK_BUTTON1_MASK)) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The pointer position is read in screen coordinates, as the move expects, and button 1
    // matches the mask checked above.
    gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
}

}  // namespace

json answer_window_request(GtkWindow* w, WindowRequest request) {
    switch (request) {
        case WindowRequest::minimize: gtk_window_iconify(w); return nullptr;
        case WindowRequest::unminimize: gtk_window_deiconify(w); return nullptr;
        case WindowRequest::show: gtk_widget_show(GTK_WIDGET(w)); return nullptr;
        case WindowRequest::hide: gtk_widget_hide(GTK_WIDGET(w)); return nullptr;
        case WindowRequest::close: return nullptr;  // the core ends the program first
        case WindowRequest::start_dragging: start_dragging(w); return nullptr;

        case WindowRequest::scale_factor: return scale(w);
        case WindowRequest::inner_position: {
            int x = 0, y = 0;
            // The GDK window's origin gives the content area's screen position; it stays 0,0 while
            // unrealized.
            if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_origin(gdk_window, &x, &y);
            return position(x, y, scale(w));
        }
        case WindowRequest::outer_position: {
            int x = 0, y = 0;
            // The position the window manager reports for the window itself, read without the GDK
            // surface.
            gtk_window_get_position(w, &x, &y);
            return position(x, y, scale(w));
        }
        case WindowRequest::inner_size: {
            GtkAllocation area;
            // The window widget's allocation, read in logical pixels before scaling.
            gtk_widget_get_allocation(GTK_WIDGET(w), &area);
            return size(area.width, area.height, scale(w));
        }
        case WindowRequest::outer_size: {
            int width = 0, height = 0;
            gtk_window_get_size(w, &width, &height);
            return size(width, height, scale(w));
        }
        case WindowRequest::is_fullscreen: return has_state(w, GDK_WINDOW_STATE_FULLSCREEN);
        case WindowRequest::is_minimized: return has_state(w, GDK_WINDOW_STATE_ICONIFIED);
        case WindowRequest::is_maximized: return has_state(w, GDK_WINDOW_STATE_MAXIMIZED);
        // Converted to bool so the JSON holds true or false, not the gboolean integer.
        case WindowRequest::is_focused: return bool(gtk_window_is_active(w));
        case WindowRequest::is_decorated: return bool(gtk_window_get_decorated(w));
        case WindowRequest::is_resizable: return bool(gtk_window_get_resizable(w));
        // Minimize, maximize and close are allowed window operations, even though the page may
        // only ask for minimize and close.
        case WindowRequest::is_maximizable:
        case WindowRequest::is_minimizable: return true;
        case WindowRequest::is_closable: return bool(gtk_window_get_deletable(w));
        case WindowRequest::is_visible: return bool(gtk_widget_get_visible(GTK_WIDGET(w)));
        // An untitled window reports an empty string.
        case WindowRequest::title: return gtk_window_get_title(w) ? gtk_window_get_title(w) : "";
        case WindowRequest::current_monitor: {
            GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w));
            if (!gdk_window) return nullptr;
            // The monitor the window is on; null before the window is realized.
            return monitor_json(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window));
        }
        case WindowRequest::primary_monitor:
            return monitor_json(gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(w))));
        case WindowRequest::available_monitors: {
            GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
            json list = json::array();
            // Listed in the display's monitor order, each entry in the same shape as
            // current_monitor.
            for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
                list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
            return list;
        }
        case WindowRequest::theme: {
            gboolean prefer_dark = FALSE;
            gchar* theme_name = nullptr;
            g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
                         "gtk-theme-name", &theme_name, nullptr);
            // Dark when the preference is set or the theme name ends in "-dark", as "Adwaita-dark"
            // does; any other name gives light.
            bool dark = prefer_dark || (theme_name && g_str_has_suffix(theme_name, "-dark"));
            g_free(theme_name);
            return dark ? "dark" : "light";
        }
    }
    // A value with no case above is answered with null.
    return nullptr;
}

}  // namespace quorvel::shell::gtk
