/*
 * Answers a page's window request by mapping each WindowRequest to Win32 calls on the given window
 * and returning the answer as JSON. Commands such as minimize, hide or start_dragging act on the
 * window and return null; queries return a number, boolean, string or object. Positions and sizes
 * go through position_json and size_json. monitor_json describes a monitor's device name, area and
 * scale factor, and available_monitors gathers one entry per monitor through EnumDisplayMonitors
 * and collect_monitor.
 */
#include "shell/webview2/window_answers.hpp"

#include <bit>
#include <string>

#include <shellscalingapi.h>

#include "platform/windows_text.hpp"
#include "shell/webview2/com_strings.hpp"

namespace quorvel::shell::webview2 {
namespace {

using nlohmann::json;

// 96 DPI is the 100% scale, so a factor is the DPI divided by 96: 144 DPI gives 1.5.
constexpr double default_dpi = 96.0;

double scale(HWND window) { return GetDpiForWindow(window) / default_dpi; }

RECT window_rect(HWND window) {
    RECT area{};
    GetWindowRect(window, &area);
    return area;
}

// Gives JSON null when the handle is null or its info can't be read, so an entry in
// available_monitors may be null.
json monitor_json(HMONITOR monitor) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return nullptr;
    const RECT& area = info.rcMonitor;
    UINT dpi_x = 0, dpi_y = 0;
    // The scale comes from the horizontal effective DPI only, and falls back to 1.0 when the query
    // fails.
    double factor = GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y) == S_OK ? dpi_x / default_dpi : 1.0;
    return {{"name", platform::utf8_text(info.szDevice)},
            {"position", position_json(area.left, area.top)},
            {"size", size_json(area.right - area.left, area.bottom - area.top)},
            {"scaleFactor", factor}};
}

// list carries the json array's address; returning TRUE keeps the enumeration going on to the next
// monitor.
BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    std::bit_cast<json*>(list)->push_back(monitor_json(monitor));
    return TRUE;
}

// The primary button as the user has it (the buttons may be swapped).
bool primary_button_down() {
    int button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    // The high bit 0x8000 of the result means the key is down right now.
    return (GetAsyncKeyState(button) & 0x8000) != 0;
}

void start_dragging(HWND window) {
    // The message arrives after the press; once the button is up, a move would wait for a
    // release that never comes.
    if (!primary_button_down()) return;
    POINT cursor{};
    // Screen coordinates are the form WM_NCLBUTTONDOWN carries. MAKELPARAM packs each coordinate
    // into 16 bits, so x = -200 travels as 0xFF38 and reads back as -200 when taken as a signed
    // short.
    GetCursorPos(&cursor);
    // The web view holds the mouse capture; the system's move loop runs from the window's own
    // message loop, not inside the web view's callback.
    ReleaseCapture();
    // HTCAPTION makes the press count as one on the title bar.
    PostMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
}

bool dark_theme() {
    // light starts at 1, so a missing value or a failed read gives the light theme.
    DWORD light = 1, size = sizeof light;
    RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                 L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    return light == 0;
}

}  // namespace

json answer_window_request(HWND window, WindowRequest request) {
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    switch (request) {
        case WindowRequest::minimize: ShowWindow(window, SW_MINIMIZE); return nullptr;
        case WindowRequest::unminimize: ShowWindow(window, SW_RESTORE); return nullptr;
        case WindowRequest::show: ShowWindow(window, SW_SHOW); return nullptr;
        case WindowRequest::hide: ShowWindow(window, SW_HIDE); return nullptr;
        case WindowRequest::close: return nullptr;  // the core ends the program first
        case WindowRequest::start_dragging: start_dragging(window); return nullptr;

        case WindowRequest::scale_factor: return scale(window);
        case WindowRequest::inner_position: {
            POINT origin{0, 0};
            ClientToScreen(window, &origin);
            return position_json(origin.x, origin.y);
        }
        case WindowRequest::outer_position: {
            RECT area = window_rect(window);
            return position_json(area.left, area.top);
        }
        case WindowRequest::inner_size: {
            RECT area{};
            // A client rectangle starts at 0,0, so right and bottom are the width and height.
            GetClientRect(window, &area);
            return size_json(area.right, area.bottom);
        }
        case WindowRequest::outer_size: {
            RECT area = window_rect(window);
            return size_json(area.right - area.left, area.bottom - area.top);
        }
        case WindowRequest::is_fullscreen: return false;
        case WindowRequest::is_minimized: return bool(IsIconic(window));
        case WindowRequest::is_maximized: return bool(IsZoomed(window));
        case WindowRequest::is_focused: return GetForegroundWindow() == window;
        // WS_CAPTION is two style bits, so both must be set; a lone WS_BORDER doesn't count.
        case WindowRequest::is_decorated: return (style & WS_CAPTION) == WS_CAPTION;
        case WindowRequest::is_resizable: return (style & WS_THICKFRAME) != 0;
        // Minimize, maximize and close are allowed window operations, even though the page may
        // only ask for minimize and close.
        case WindowRequest::is_maximizable:
        case WindowRequest::is_minimizable:
        case WindowRequest::is_closable: return true;
        case WindowRequest::is_visible: return bool(IsWindowVisible(window));
        case WindowRequest::title: {
            // The extra character is room for the terminating null that GetWindowTextW writes.
            // Resizing to the copied count drops it, and a failed copy leaves an empty string.
            std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
            text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
            return platform::utf8_text(text);
        }
        case WindowRequest::current_monitor: return monitor_json(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
        case WindowRequest::primary_monitor: return monitor_json(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY));
        case WindowRequest::available_monitors: {
            json list = json::array();
            // collect_monitor runs during this call, so list outlives every use of its address.
            EnumDisplayMonitors(nullptr, nullptr, collect_monitor, std::bit_cast<LPARAM>(&list));
            return list;
        }
        case WindowRequest::theme: return dark_theme() ? "dark" : "light";
    }
    // Reached for any request value that no case handles.
    return nullptr;
}

}  // namespace quorvel::shell::webview2
