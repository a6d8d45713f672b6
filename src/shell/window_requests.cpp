/*
 * Answers the page's window requests for a GTK window by looking the request's name up in a fixed
 * table of handlers; each handler acts on the window or reads one of its properties and returns
 * JSON. Actions return JSON null, and queries return booleans, numbers, strings, position and size
 * objects or monitor descriptions. Geometry is multiplied by a scale factor so the page sees
 * physical pixels. A name missing from the table fails without touching the window, and the close
 * entry ends the whole process through end_program instead of returning.
 */
#include "shell/window_requests.hpp"

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include <unistd.h>

namespace quorvel::shell {
namespace {

using nlohmann::json;
using Request = std::function<json(GtkWindow*)>;

// False while the widget has no GdkWindow yet (not realized); otherwise true when any bit of the
// given state is set.
bool has_state(GtkWindow* window, GdkWindowState state) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk_window && (gdk_window_get_state(gdk_window) & state) != 0;
}

int scale(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

// Positions and sizes are reported in physical pixels.
json position(int x, int y, int factor) { return {{"x", x * factor}, {"y", y * factor}}; }
json size(int width, int height, int factor) { return {{"width", width * factor}, {"height", height * factor}}; }

// A null monitor becomes JSON null, and a missing model gives a null name. Geometry is scaled by
// the monitor's own factor, so a 1280×720 area at factor 2 reports 2560×1440.
json monitor_json(GdkMonitor* monitor) {
    if (!monitor) return nullptr;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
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
    // The button state is read against the root window, so a released primary button leaves the
    // request with no effect.
    if (!(buttons & GDK_BUTTON1_MASK)) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // Button 1 at the pointer's current screen position, with the current time, as the move drag
    // takes them.
    gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
}

// Built once on first use. The transparent comparator std::less<> lets find take a string_view
// without building a std::string.
const std::map<std::string, Request, std::less<>>& requests() {
    // The close handler is typed to return json only to fit the table; end_program never returns.
    static const std::map<std::string, Request, std::less<>> table{
        {"minimize", [](GtkWindow* w) { gtk_window_iconify(w); return json(); }},
        {"unminimize", [](GtkWindow* w) { gtk_window_deiconify(w); return json(); }},
        {"show", [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); return json(); }},
        {"hide", [](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); return json(); }},
        {"close", [](GtkWindow*) -> json { end_program(); }},
        {"startDragging", [](GtkWindow* w) { start_dragging(w); return json(); }},

        {"scaleFactor", [](GtkWindow* w) { return json(scale(w)); }},
        {"innerPosition",
         [](GtkWindow* w) {
             int x = 0, y = 0;
             // The client area's origin on screen, which stays 0,0 while the window has no
             // GdkWindow.
             if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w)))
                 gdk_window_get_origin(gdk_window, &x, &y);
             return position(x, y, scale(w));
         }},
        {"outerPosition",
         [](GtkWindow* w) {
             int x = 0, y = 0;
             // The position as gtk_window_get_position gives it, scaled like every other geometry
             // answer.
             gtk_window_get_position(w, &x, &y);
             return position(x, y, scale(w));
         }},
        {"innerSize",
         [](GtkWindow* w) {
             GtkAllocation area;
             // The window widget's allocation; outerSize below takes gtk_window_get_size instead.
             gtk_widget_get_allocation(GTK_WIDGET(w), &area);
             return size(area.width, area.height, scale(w));
         }},
        {"outerSize",
         [](GtkWindow* w) {
             int width = 0, height = 0;
             gtk_window_get_size(w, &width, &height);
             return size(width, height, scale(w));
         }},
        {"isFullscreen", [](GtkWindow* w) { return json(has_state(w, GDK_WINDOW_STATE_FULLSCREEN)); }},
        {"isMinimized", [](GtkWindow* w) { return json(has_state(w, GDK_WINDOW_STATE_ICONIFIED)); }},
        {"isMaximized", [](GtkWindow* w) { return json(has_state(w, GDK_WINDOW_STATE_MAXIMIZED)); }},
        {"isFocused", [](GtkWindow* w) { return json(bool(gtk_window_is_active(w))); }},
        {"isDecorated", [](GtkWindow* w) { return json(bool(gtk_window_get_decorated(w))); }},
        {"isResizable", [](GtkWindow* w) { return json(bool(gtk_window_get_resizable(w))); }},
        // Minimize, maximize and close are allowed window operations, even though the page may
        // only ask for minimize and close.
        {"isMaximizable", [](GtkWindow*) { return json(true); }},
        {"isMinimizable", [](GtkWindow*) { return json(true); }},
        {"isClosable", [](GtkWindow* w) { return json(bool(gtk_window_get_deletable(w))); }},
        {"isVisible", [](GtkWindow* w) { return json(bool(gtk_widget_get_visible(GTK_WIDGET(w)))); }},
        {"title", [](GtkWindow* w) { return json(gtk_window_get_title(w) ? gtk_window_get_title(w) : ""); }},
        {"currentMonitor",
         [](GtkWindow* w) {
             // A window that is not realized has no monitor yet, so the answer is null.
             GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w));
             if (!gdk_window) return json(nullptr);
             return monitor_json(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window));
         }},
        {"primaryMonitor",
         [](GtkWindow* w) { return monitor_json(gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(w)))); }},
        {"availableMonitors",
         [](GtkWindow* w) {
             GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
             json list = json::array();
             // Each monitor index in turn; a monitor that comes back null becomes a null entry
             // through monitor_json.
             for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
                 list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
             return list;
         }},
        {"theme",
         [](GtkWindow*) {
             gboolean prefer_dark = FALSE;
             gchar* theme_name = nullptr;
             // Both settings are fetched in one call. The theme name comes back as an allocated
             // copy, which is freed right after the test.
             g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
                          "gtk-theme-name", &theme_name, nullptr);
             // Dark when the application prefers it or the theme's name ends in "-dark"; anything
             // else, including no theme name, is light.
             bool dark = prefer_dark || (theme_name && g_str_has_suffix(theme_name, "-dark"));
             g_free(theme_name);
             return json(dark ? "dark" : "light");
         }},
    };
    return table;
}

}  // namespace

Result<nlohmann::json> handle_window_request(GtkWindow* window, std::string_view name) {
    const auto& table = requests();
    auto it = table.find(name);
    // The refusal names the request, for example "window.setTitle not allowed".
    if (it == table.end()) return fail("window." + std::string(name) + " not allowed");
    return it->second(window);
}

void end_program() {
    std::fflush(stdout);
    std::fflush(stderr);
    // _exit runs no atexit handlers or static destructors and does not flush stdio buffers, which
    // is why both streams are flushed by hand first.
    _exit(0);
}

}  // namespace quorvel::shell
