// A stand-in WebView2Loader.dll: wine has no WebView2 runtime, so this plays the web view's side
// of the real Windows window, beside the test program. It checks what the window asks of the web
// view and plays the page's requests and messages to it; every check prints "ok" or "FAIL".
// At the end it closes the window the way the user does, which ends the program with status 0.
#include <windows.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "fake_interfaces.hpp"

namespace quorvel::shell::webview2::stand_in {
namespace {

// "ok  " is padded to FAIL's width so the lines align; each line is flushed at once so it is out
// before the window's close ends the process.
void check(const char* what, bool ok) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    std::fflush(stdout);
}

// With length -1 the count includes the terminator, which the converted text also gets and
// `pop_back` removes; a null text gives an empty string.
std::string utf8(const wchar_t* text) {
    if (!text) return {};
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), length, nullptr, nullptr);
    converted.pop_back();
    return converted;
}

// Getters hand out strings the caller frees with `CoTaskMemFree`, so the copy is made in
// `CoTaskMemAlloc` memory with room for the terminator.
LPWSTR handed_out(const std::wstring& text) {
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    text.copy(copy, text.size());
    copy[text.size()] = L'\0';
    return copy;
}

// The web view calls its handlers later, from the window's message loop, never inside the call
// that registered them: a thread timer runs each step in turn.
std::vector<std::function<void()>> steps;
// A thread timer (null window) gets a fresh id on each `SetTimer`, so each is killed on its first
// tick and runs exactly one step; with no steps left it does nothing.
void CALLBACK next_step(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    if (steps.empty()) return;
    // The step is taken out before it runs, because a step may call `later` and append to `steps`.
    auto step = std::move(steps.front());
    steps.erase(steps.begin());
    step();
}
// Queues one step and one timer for it; steps run in the order queued, the delay only setting when
// the next tick comes.
void later(std::function<void()> step, UINT milliseconds = 1) {
    steps.push_back(std::move(step));
    SetTimer(nullptr, 0, milliseconds, next_step);
}

// Set when the window asks for its controller; the page's play and `finish` use it.
HWND window = nullptr;
std::vector<std::string> posted;  // what the window posted to the page, in order

// Each setting the window turns off is checked to be off; the call always succeeds.
struct Settings : ICoreWebView2SettingsBase {
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL on) override {
        return check("no context menu", !on), S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL on) override {
        return check("no developer tools", !on), S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL on) override { return check("no status bar", !on), S_OK; }
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL on) override { return check("no zoom", !on), S_OK; }
} settings;

struct Request : ICoreWebView2WebResourceRequestBase {
    std::wstring uri;
    // Hands out a `CoTaskMemAlloc` copy that the caller frees.
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return *out = handed_out(uri), S_OK; }
};

struct Response : ICoreWebView2WebResourceResponseBase {
    int status = 0;
    std::string reason, headers, body;
};
// `emplace_back` on a deque never moves existing elements, so each pointer already handed to the
// window stays valid.
std::deque<Response> responses;  // a deque: the window holds on to each one it was given

struct ResourceArgs : ICoreWebView2WebResourceRequestedEventArgsBase {
    Request request;
    Response* response = nullptr;
    // The request lives inside these arguments and is returned without an added reference.
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
        return *out = &request, S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* given) override {
        // Every response the window can give was made by `CreateWebResourceResponse` below, so the
        // cast recovers the recorded status, headers and body.
        return response = static_cast<Response*>(given), S_OK;
    }
};

struct MessageArgs : ICoreWebView2WebMessageReceivedEventArgsBase {
    std::wstring source, text;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return *out = handed_out(source), S_OK; }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override { return *out = handed_out(text), S_OK; }
};

struct NavigationArgs : ICoreWebView2NavigationStartingEventArgsBase {
    std::wstring uri;
    BOOL cancelled = FALSE;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return *out = handed_out(uri), S_OK; }
    // Records the window's choice for the navigation check in `play_the_page`.
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override { return cancelled = cancel, S_OK; }
};

struct NewWindowArgs : ICoreWebView2NewWindowRequestedEventArgsBase {
    std::wstring uri;
    BOOL handled = FALSE;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return *out = handed_out(uri), S_OK; }
    // Records whether the window claimed the request, checked after the new window request is
    // played.
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { return handled = value, S_OK; }
};

void play_the_page();

// Keeps one handler per event, each kept with an added reference at registration, so
// `play_the_page` can raise the events directly.
struct WebView : ICoreWebView2Base {
    ICoreWebView2WebResourceRequestedEventHandler* resources = nullptr;
    ICoreWebView2WebMessageReceivedEventHandler* messages = nullptr;
    ICoreWebView2NavigationStartingEventHandler* navigations = nullptr;
    ICoreWebView2NewWindowRequestedEventHandler* new_windows = nullptr;

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override { return *out = &settings, S_OK; }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                       EventRegistrationToken*) override {
        return handler->AddRef(), resources = handler, S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        check("every resource of quorvel://app/ comes to the window",
              utf8(uri) == "quorvel://app/*" && context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken*) override {
        return handler->AddRef(), messages = handler, S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken*) override {
        return handler->AddRef(), navigations = handler, S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken*) override {
        return handler->AddRef(), new_windows = handler, S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        // The injected script is recognised by its use of window.chrome.webview.
        check("the bridge script for WebView2 runs at each document's creation",
              std::wstring(script).find(L"window.chrome.webview") != std::wstring::npos);
        // The handler is kept alive until the timer step invokes it from the message loop, after
        // this call has returned.
        handler->AddRef();
        later([handler] {
            handler->Invoke(S_OK, L"bridge");
            handler->Release();
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        check("then the web view opens quorvel://app/index.html", utf8(uri) == "quorvel://app/index.html");
        // Loading the page starts the scripted session, run from the loop rather than inside
        // `Navigate`.
        later(play_the_page);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR message) override {
        // Kept in order for the final check in `finish`.
        return posted.push_back(utf8(message)), S_OK;
    }
} web_view;

struct Controller : ICoreWebView2ControllerBase {
    RECT bounds{};
    // Recorded so the page's play can check the web view fills the client area.
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT given) override { return bounds = given, S_OK; }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override { return *out = &web_view, S_OK; }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
} controller;

struct Environment : ICoreWebView2EnvironmentBase {
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        // Remembered for the later checks and for closing the window at the end.
        window = parent;
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        // A popup style without caption or thick frame means no title bar and no resizing border.
        check("the window has no frame or title bar and cannot be resized",
              (style & WS_POPUP) && !(style & WS_CAPTION) && !(style & WS_THICKFRAME));
        RECT client{};
        GetClientRect(window, &client);
        const int dpi = static_cast<int>(GetDpiForWindow(window));
        // Logical pixels scale with the window's DPI: at 144 DPI, MulDiv(1280, 144, 96) = 1920 and
        // MulDiv(720, 144, 96) = 1080.
        check("its inside is 1280 x 720 logical pixels",
              client.right == MulDiv(1280, dpi, 96) && client.bottom == MulDiv(720, dpi, 96));
        wchar_t title[64] = L"";
        GetWindowTextW(window, title, 64);
        check("its title is Quorvel Launcher", utf8(title) == "Quorvel Launcher");
        check("it is shown", IsWindowVisible(window));
        // The controller is handed over from a timer step, after this call returns.
        handler->AddRef();
        later([handler] {
            handler->Invoke(S_OK, &controller);
            handler->Release();
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** out) override {
        // A single `Read` of at most 4096 bytes fills the body.
        Response& response = responses.emplace_back();
        response.status = status;
        response.reason = utf8(reason);
        response.headers = utf8(headers);
        char bytes[4096];
        ULONG read = 0;
        content->Read(bytes, sizeof bytes, &read);
        response.body.assign(bytes, read);
        return *out = &response, S_OK;
    }
} environment;

// Prints every posted message, then checks the exact sequence: the foreign origin's message (id 4)
// and the unreadable one get no answer.
void finish() {
    for (const auto& message : posted) std::printf("     posted %s\n", message.c_str());
    check("the page's messages are answered in order; a foreign origin's and an unreadable one's not at all",
          posted == std::vector<std::string>{
                        R"({"error":"window.maximize not allowed","id":2})",
                        R"({"id":3,"value":true})",
                        R"({"error":"invalid message","id":5})",
                        R"({"error":"command Getpass not found","id":1})",
                        // A command's row of events reaches the page before its reply.
                        R"({"event":"change","payload":"Jugar"})",
                        R"({"event":"enable","payload":"aa"})",
                        R"({"id":6,"value":null})",
                    });
    // Posting WM_CLOSE closes the window as the user would, from its own loop.
    PostMessageW(window, WM_CLOSE, 0, 0);
}

// Replies come from the commands' worker threads through the window's message loop: wait for
// all seven (or give up after a long while, and say what came).
void wait_for_answers(int turns_left) {
    // Seven answers are expected; 500 turns of 20 ms give up after about ten seconds and report
    // whatever came.
    if (posted.size() >= 7 || turns_left == 0) return finish();
    later([turns_left] { wait_for_answers(turns_left - 1); }, 20);
}

void play_the_page() {
    RECT client{};
    GetClientRect(window, &client);
    // `EqualRect` compares the bounds the window gave the controller with its current client area.
    check("the web view fills the window", EqualRect(&controller.bounds, &client));

    NavigationArgs on_page, away;
    on_page.uri = L"quorvel://app/index.html";
    away.uri = L"https://example.org/";
    // Both navigations go through the window's registered handler at once, within this step.
    web_view.navigations->Invoke(&web_view, &on_page);
    web_view.navigations->Invoke(&web_view, &away);
    check("a navigation on the page goes ahead; one elsewhere is cancelled", !on_page.cancelled && away.cancelled);

    ResourceArgs index, missing;
    // The query string must not stop the document being served.
    index.request.uri = L"quorvel://app/index.html?v=1";
    missing.request.uri = L"quorvel://app/assets/missing.js";
    web_view.resources->Invoke(&web_view, &index);
    web_view.resources->Invoke(&web_view, &missing);
    check("the page's document is served with its type",
          index.response && index.response->status == 200 && index.response->reason == "OK" &&
              index.response->headers == "Content-Type: text/html" &&
              index.response->body.find("<title>Quorvel Launcher</title>") != std::string::npos);
    check("any other path answers 404 with nothing",
          missing.response && missing.response->status == 404 && missing.response->body.empty());

    // Each message's arguments live on the stack only for the handler's call.
    auto message = [](const wchar_t* source, const wchar_t* text) {
        MessageArgs args;
        args.source = source;
        args.text = text;
        web_view.messages->Invoke(&web_view, &args);
    };
    message(L"quorvel://app/index.html", LR"({"kind":"window","name":"maximize","id":2})");
    message(L"quorvel://app/index.html", LR"({"kind":"window","name":"isVisible","id":3})");
    // A foreign origin's message, expected to stay unanswered.
    message(L"https://example.org/", LR"({"kind":"window","name":"isVisible","id":4})");
    message(L"quorvel://app/index.html", L"not a message");
    message(L"quorvel://app/index.html", LR"({"kind":"other","id":5})");
    // "Getpass" differs only in case from the table's command and is answered as not found.
    message(L"quorvel://app/index.html", LR"({"kind":"invoke","name":"Getpass","id":1})");
    // The registered command sends its row of two events, then answers null under id 6.
    message(L"quorvel://app/index.html", LR"({"kind":"invoke","name":"getpass","args":{},"id":6})");

    NewWindowArgs link;
    link.uri = L"ftp://files.example/";
    // The window must mark the request handled so the web view opens no window of its own.
    web_view.new_windows->Invoke(&web_view, &link);
    check("no new window opens", link.handled);

    // Answers arrive later through the message loop, so waiting starts from here.
    wait_for_answers(500);
}

}  // namespace
}  // namespace quorvel::shell::webview2::stand_in

using namespace quorvel::shell::webview2;
using namespace quorvel::shell::webview2::stand_in;

namespace {

// A variable that is unset leaves the buffer, and so the result, empty.
std::string variable(const char* name) {
    char value[1024] = "";
    GetEnvironmentVariableA(name, value, sizeof value);
    return value;
}

// The options every start passes, whichever entry point it goes through.
HRESULT start(ICoreWebView2EnvironmentOptions* options,
              ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// A runtime can fail a first start (an update in place); the window tries once more.
int starts = 0;
// The first call reports that the start should fail; the second passes and checks it is the
// second, so a third start would print FAIL.
bool fail_first_start() {
    if (++starts > 1) {
        check("a failed first start is tried once more", starts == 2);
        return false;
    }
    return true;
}

}  // namespace

// WebView2Loader.dll's export, as the window calls it when the loader is beside the program.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // A sharing violation on the first attempt makes the window try again.
    if (fail_first_start()) return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    // A null browser folder leaves the choice of runtime to the loader.
    check("the loader picks the runtime", browser_folder == nullptr);
    check("the web view keeps its data in the launcher's own folder",
          utf8(user_data_folder).ends_with("\\" QUORVEL_APP_ID "\\WebView2"));
    // Non-null to start with, so only a getter that writes null passes the check below.
    LPWSTR arguments = reinterpret_cast<LPWSTR>(1);
    options->get_AdditionalBrowserArguments(&arguments);
    check("no browser arguments are given: the loader reads the environment's itself", arguments == nullptr);
    return start(options, handler);
}

// The runtime's own entry point (EmbeddedBrowserWebView.dll), as the window calls it when the
// environment names a browser folder and no loader is beside the program.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_type, PCWSTR user_data_folder, IUnknown* options_object,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (fail_first_start()) return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    // The environment's runtime must be started as an installed one, with running-instance
    // checking on.
    check("the runtime from WEBVIEW2_BROWSER_EXECUTABLE_FOLDER is started as an installed one",
          check_running_instance && runtime_type == 0);
    check("the web view keeps its data in WEBVIEW2_USER_DATA_FOLDER",
          utf8(user_data_folder) == variable("WEBVIEW2_USER_DATA_FOLDER"));
    ICoreWebView2EnvironmentOptions* options = nullptr;
    // The options arrive as `IUnknown`; the interface obtained here is released once `start` has
    // run.
    options_object->QueryInterface(ICoreWebView2EnvironmentOptions::iid, reinterpret_cast<void**>(&options));
    LPWSTR arguments = nullptr;
    options->get_AdditionalBrowserArguments(&arguments);
    check("the browser arguments are WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
          arguments && utf8(arguments) == variable("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"));
    // Frees the string this getter handed out.
    CoTaskMemFree(arguments);
    // Non-null to start with, so the check sees the getter's own null.
    LPWSTR language = reinterpret_cast<LPWSTR>(1);
    options->get_Language(&language);
    check("an unset language is null", language == nullptr);
    HRESULT started = start(options, handler);
    options->Release();
    return started;
}

namespace {

// Both entry points end here: the target version and the one custom scheme are checked, then the
// environment is handed over from a timer step.
HRESULT start(ICoreWebView2EnvironmentOptions* options,
              ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    LPWSTR version = nullptr;
    options->get_TargetCompatibleBrowserVersion(&version);
    check("the runtime must know custom schemes (110.0.1587.40)", utf8(version) == "110.0.1587.40");
    CoTaskMemFree(version);

    ICoreWebView2EnvironmentOptions4* schemes = nullptr;
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
    // The scheme list is reached only through `ICoreWebView2EnvironmentOptions4`, and exactly one
    // registration is expected.
    if (options->QueryInterface(ICoreWebView2EnvironmentOptions4::iid, reinterpret_cast<void**>(&schemes)) != S_OK ||
        schemes->GetCustomSchemeRegistrations(&count, &registrations) != S_OK || count != 1) {
        check("one custom scheme is registered", false);
    } else {
        LPWSTR name = nullptr;
        // Each starts opposite to the expected answer, so a getter that writes nothing fails the
        // check.
        BOOL host = FALSE, secure = TRUE;
        UINT32 origins = 1;
        LPWSTR* origin_list = nullptr;
        registrations[0]->get_SchemeName(&name);
        registrations[0]->get_HasAuthorityComponent(&host);
        registrations[0]->get_TreatAsSecure(&secure);
        registrations[0]->GetAllowedOrigins(&origins, &origin_list);
        check("the scheme quorvel is registered with a host, as the other shell's, for its own origin only",
              utf8(name) == "quorvel" && host && !secure && origins == 0);
        CoTaskMemFree(name);
        registrations[0]->Release();
        // The array is freed after releasing its only entry, which the count of one guarantees.
        CoTaskMemFree(static_cast<void*>(registrations));
        schemes->Release();
    }
    // The handler is kept alive until the timer step gives it the environment.
    handler->AddRef();
    later([handler] {
        handler->Invoke(S_OK, &environment);
        handler->Release();
    });
    return S_OK;
}

}  // namespace
