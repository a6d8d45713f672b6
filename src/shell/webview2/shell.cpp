#include "shell/shell.hpp"

#include <bit>
#include <memory>
#include <optional>
#include <string>

#include <windows.h>

#include <shellapi.h>
#include <wrl/client.h>

#include "platform/update_install.hpp"
#include "runtime/settings.hpp"
#include "shell/core/page_location.hpp"
#include "shell/core/shell_core.hpp"
#include "shell/webview2/bridge.hpp"
#include "shell/webview2/com_callback.hpp"
#include "shell/webview2/com_strings.hpp"
#include "shell/webview2/page_scheme.hpp"
#include "shell/webview2/runtime_loader.hpp"
#include "shell/webview2/system_text.hpp"
#include "shell/webview2/window_answers.hpp"

namespace quorvel::shell {
namespace {

using namespace webview2;
using Microsoft::WRL::ComPtr;

constexpr int window_width = 1280;
constexpr int window_height = 720;
constexpr int default_dpi = 96;
constexpr const wchar_t* window_class = L"QuorvelLauncherWindow";
constexpr WORD program_icon = 32512;  // the icon group in the program's resources

ShellCore* shell_core = nullptr;  // set once before the window exists

// The one window and its web view; touched on the UI thread only.
struct Shell {
    HWND window = nullptr;
    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> web_view;
    std::optional<Error> failure;
};
Shell shell;

// The message that tells the window posted work is waiting: a message to the window, not to the
// thread, since modal loops (a dialog, moving the window) dispatch window messages but drop thread
// messages.
constexpr UINT posted_work_message = WM_APP + 1;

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
        case posted_work_message: shell_core->run_posted_work(); return 0;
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
        case WM_DESTROY: shell_core->end_program();
        default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

Result<HWND> make_window() {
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
    watch_web_view(shell.web_view.Get(), *shell_core, [](int status) {
        shell.failure = Error{"the page " + std::string(start_address) +
                              " could not be opened: the web view's error status " + std::to_string(status)};
        PostQuitMessage(1);
    });
    install_bridge(shell.web_view.Get(), *shell_core, [](HRESULT result) {
        if (FAILED(result)) return stop("the page's bridge could not be installed", result);
        if (auto opened = shell_core->web_view_ready(); !opened) {
            shell.failure = opened.error();
            PostQuitMessage(1);
        }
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

// The frameless Win32 window with the system's WebView2.
class WebView2Backend final : public Backend {
public:
    Result<> create_window(ShellCore& core) override {
        shell_core = &core;
        // The web view's objects live in a single-threaded apartment: this thread's.
        if (HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(com))
            return fail("COM could not be started: " + hresult_text(com));
        auto runtime = WebViewRuntime::find();
        if (!runtime) {
            failure_ = WebViewRuntime::too_old() ? StartFailure::old_runtime : StartFailure::no_runtime;
            return std::unexpected(runtime.error());
        }
        auto window = make_window();
        if (!window) return std::unexpected(window.error());
        shell.window = *window;
        ShowWindow(shell.window, SW_SHOW);

        auto* created = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(on_environment);
        HRESULT started = runtime->create_environment(user_data_folder(), created);
        created->Release();
        if (FAILED(started))
            return fail("the web view's environment could not be created with " + runtime->library() + ": " +
                        hresult_text(started));
        return {};
    }

    Result<> load_page(const char* address) override {
        if (HRESULT navigated = shell.web_view->Navigate(wide(address).c_str()); FAILED(navigated))
            return fail(std::string("the page ") + address + " could not be opened: " + hresult_text(navigated));
        return {};
    }

    void evaluate_script(const std::string& script) override {
        shell.web_view->ExecuteScript(wide(script).c_str(), nullptr);
    }

    void post_message(const std::string& json_text) override { post_to_page(shell.web_view.Get(), json_text); }

    void wake() override { PostMessageW(shell.window, posted_work_message, 0, 0); }

    Result<> run_loop() override {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // The web view's objects go before the C runtime's teardown, while COM is still up.
        shell.web_view.Reset();
        shell.controller.Reset();
        shell.environment.Reset();
        // Closing the window ends the program; the loop ends only when the web view could not be made.
        return std::unexpected(shell.failure.value_or(Error{"the window's message loop ended"}));
    }

    bool ask_yes_no(const std::string& title, const std::string& message) override {
        return MessageBoxW(shell.window, wide(message).c_str(), wide(title).c_str(), MB_YESNO | MB_ICONQUESTION) ==
               IDYES;
    }

    nlohmann::json answer_window_request(WindowRequest request) override {
        return webview2::answer_window_request(shell.window, request);
    }

    StartFailure failure() const { return failure_; }

    void open_externally(const std::string& address) override {
        ShellExecuteW(nullptr, L"open", wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }

    // The installer replaces the launcher's files, so the launcher ends once it has started.
    Result<bool> open_update_package(const std::filesystem::path& package, bool elevated) override {
        // A worker thread of the task pool: the shell's verbs ("runas" among them) need COM here.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        auto started = platform::start_passive_installer(package, elevated);
        if (SUCCEEDED(com)) CoUninitialize();
        if (!started) return std::unexpected(started.error());
        return true;
    }

private:
    StartFailure failure_ = StartFailure::other;
};

}  // namespace

Result<> run(const Configuration& configuration) {
    static WebView2Backend backend;
    static ShellCore core(backend, configuration);
    auto ran = core.run();
    if (!ran) {
        // Instead of a blank window or none: the player learns what is missing.
        const std::string text = start_failure_text(backend.failure(), settings::product_name, ran.error().text);
        MessageBoxW(nullptr, wide(text).c_str(), wide(settings::product_name).c_str(), MB_OK | MB_ICONERROR);
    }
    return ran;
}

}  // namespace quorvel::shell
