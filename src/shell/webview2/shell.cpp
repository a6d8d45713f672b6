#include "shell/shell.hpp"

#include <bit>
#include <memory>
#include <optional>
#include <string>

#include <wrl/client.h>

#include "runtime/main_window.hpp"
#include "runtime/settings.hpp"
#include "shell/page_location.hpp"
#include "shell/webview2/bridge.hpp"
#include "shell/webview2/com_callback.hpp"
#include "shell/webview2/com_strings.hpp"
#include "shell/webview2/main_loop_window.hpp"
#include "shell/webview2/navigation.hpp"
#include "shell/webview2/page_events.hpp"
#include "shell/webview2/page_scheme.hpp"
#include "shell/webview2/runtime_loader.hpp"
#include "shell/webview2/system_text.hpp"
#include "shell/webview2/update_check.hpp"
#include "shell/webview2/window_requests.hpp"

namespace quorvel::shell {
namespace {

using namespace webview2;
using Microsoft::WRL::ComPtr;

constexpr int window_width = 1280;
constexpr int window_height = 720;
constexpr int default_dpi = 96;
constexpr const wchar_t* window_class = L"QuorvelLauncherWindow";
constexpr WORD program_icon = 32512;  // the icon group in the program's resources

// The one window and its web view; touched on the UI thread only.
struct Shell {
    const Configuration* configuration = nullptr;
    HWND window = nullptr;
    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> web_view;
    std::optional<Error> failure;
};
Shell shell;

// The web view could not be made: the message loop ends and `run` reports why.
void stop(const std::string& why, HRESULT result) {
    shell.failure = Error{why + ": " + hresult_text(result)};
    PostQuitMessage(1);
}

void fit_web_view() {
    if (!shell.controller) return;
    RECT area{};
    GetClientRect(shell.window, &area);
    shell.controller->put_Bounds(area);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case posted_work_message: run_posted_work(); return 0;
        case WM_SIZE: fit_web_view(); return 0;
        case WM_MOVE:
            if (shell.controller) shell.controller->NotifyParentWindowPositionChanged();
            return 0;
        case WM_SETFOCUS:
            if (shell.controller) shell.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
            return 0;
        case WM_DPICHANGED: {  // keep 1280 × 720 logical pixels on a monitor of another scale
            const auto* suggested = std::bit_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:  // the taskbar's close, Alt+F4
        case WM_DESTROY: end_program();
        default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

Result<HWND> create_window() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = window_procedure;
    type.hInstance = instance;
    type.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(program_icon));
    type.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(program_icon), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW, whatever the build's UNICODE
    type.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    type.lpszClassName = window_class;
    if (!RegisterClassExW(&type))
        return fail("the window could not be created: " + hresult_text(HRESULT_FROM_WIN32(GetLastError())));

    // Made as an ordinary window so that the system places it where it places new windows, then
    // stripped of its frame and title bar: the page draws its own. Not resizable.
    HWND window = CreateWindowExW(WS_EX_APPWINDOW, window_class, wide(settings::product_name).c_str(),
                                  WS_OVERLAPPED | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT, CW_USEDEFAULT,
                                  window_width, window_height, nullptr, nullptr, instance, nullptr);
    if (!window) return fail("the window could not be created: " + hresult_text(HRESULT_FROM_WIN32(GetLastError())));
    SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN);
    SetWindowLongPtrW(window, GWL_EXSTYLE, WS_EX_APPWINDOW);  // without the edge the system added
    const int dpi = static_cast<int>(GetDpiForWindow(window));
    SetWindowPos(window, nullptr, 0, 0, MulDiv(window_width, dpi, default_dpi), MulDiv(window_height, dpi, default_dpi),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return window;
}

// The web view keeps its profile (cache, storage) in a folder of its own; the launcher's data
// folder under the user's local application data.
std::wstring user_data_folder() {
    return wide(known_folder(FOLDERID_LocalAppData) + "\\" + settings::app_id() + "\\WebView2");
}

void open_page() {
    ComPtr<ICoreWebView2Settings> options;
    if (SUCCEEDED(shell.web_view->get_Settings(&options))) {
        options->put_AreDefaultContextMenusEnabled(FALSE);
        options->put_AreDevToolsEnabled(FALSE);
        options->put_IsStatusBarEnabled(FALSE);
        options->put_IsZoomControlEnabled(FALSE);  // a fixed window showing a fixed layout
    }
    fit_web_view();
    serve_page_scheme(shell.web_view.Get(), shell.environment.Get());
    keep_on_page(shell.web_view.Get(), shell.configuration->link_opens_externally);
    install_bridge(shell.web_view.Get(), shell.configuration->commands, shell.window, [](HRESULT result) {
        if (FAILED(result)) return stop("the page's bridge could not be installed", result);
        // The setup step: from here on native code reaches the page through `main_window`.
        main_window().set(std::make_shared<PageEvents>(shell.web_view.Get()));
        schedule_update_check(shell.web_view.Get(), shell.window);
        shell.web_view->Navigate(wide(start_address).c_str());
    });
}

HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || !controller) {
        stop("the web view could not be created", FAILED(result) ? result : E_FAIL);
        return S_OK;
    }
    shell.controller = controller;
    if (HRESULT got = controller->get_CoreWebView2(&shell.web_view); FAILED(got)) {
        stop("the web view could not be created", got);
        return S_OK;
    }
    open_page();
    return S_OK;
}

HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment) {
    if (FAILED(result) || !environment) {
        stop("the web view's environment could not be created", FAILED(result) ? result : E_FAIL);
        return S_OK;
    }
    shell.environment = environment;
    auto* created = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(on_controller);
    HRESULT started = environment->CreateCoreWebView2Controller(shell.window, created);
    created->Release();
    if (FAILED(started)) stop("the web view could not be created", started);
    return S_OK;
}

}  // namespace

Result<> run(const Configuration& configuration) {
    // The web view's objects live in a single-threaded apartment: this thread's.
    if (HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(com))
        return fail("COM could not be started: " + hresult_text(com));
    auto runtime = WebViewRuntime::find();
    if (!runtime) return std::unexpected(runtime.error());
    auto window = create_window();
    if (!window) return std::unexpected(window.error());

    shell.configuration = &configuration;
    shell.window = *window;
    attach_main_loop(shell.window);
    ShowWindow(shell.window, SW_SHOW);

    auto* created = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(on_environment);
    HRESULT started = runtime->create_environment(user_data_folder(), created);
    created->Release();
    if (FAILED(started))
        return fail("the web view's environment could not be created with " + runtime->library() + ": " +
                    hresult_text(started));

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Closing the window ends the program; the loop ends only when the web view could not be made.
    return std::unexpected(shell.failure.value_or(Error{"the window's message loop ended"}));
}

}  // namespace quorvel::shell
