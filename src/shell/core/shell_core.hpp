#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "shell/core/backend.hpp"
#include "shell/core/posted_work.hpp"
#include "shell/shell.hpp"
#include "update/self_update.hpp"

namespace quorvel::shell {

/// How a backend's transport answers one message from the page.
struct PageReply {
    /// Hands one answer ({"value":…} or {"error":…}, JSON text) back; called once, on the UI thread.
    std::function<void(const std::string& answer)> answer;
    /// The transport refuses a foreign page's message itself (WebKit's reply carries the refusal);
    /// empty when a foreign page gets no answer at all.
    std::function<void()> refuse;
    /// True when the transport matches answers to messages itself; otherwise only a message the
    /// page numbered ("id") can be answered.
    bool replies_in_transport = false;
};

/// The shell without its window toolkit: one per program, living as long as the program.
class ShellCore {
public:
    ShellCore(Backend& backend, const Configuration& configuration)
        : backend_(backend), configuration_(configuration) {}

    /// Opens the window `main` and runs its loop; see `shell::run`.
    Result<> run();

    /// The web view is ready for the page: `main_window` gets the window (the setup step), then
    /// the page opens.
    Result<> web_view_ready();
    /// One message the page at `source` posted (the text the bridge script sent).
    void receive_message(std::string_view source, std::string_view text, PageReply reply);
    /// Whether the web view may go to `address`: only the page's own addresses.
    static bool allows_navigation(std::string_view address);
    /// A link for a new window: the system opens it when the link rule lets it; nothing opens
    /// otherwise.
    void new_window_requested(const std::string& address);
    /// A page load finished; the first one starts the update check a few moments later.
    void page_loaded();

    /// Runs `work` on the UI thread after everything posted before it. Thread-safe.
    void post(std::function<void()> work) { posted_.post(std::move(work)); }
    /// The backend's answer to `wake`: runs the waiting work.
    void run_posted_work() { posted_.run(); }
    /// The update check's questions: a yes/no dialog on the UI thread; blocks the calling worker
    /// until the user answers.
    bool ask(const update::UpdatePrompt& prompt);

    /// Ends the program at once with status 0, whatever is still running: no event reaches the
    /// page any more, the streams are flushed.
    [[noreturn]] void end_program();
    /// Whether the window is gone (events are refused).
    bool window_gone() const { return window_gone_; }

private:
    void start_update_check();

    Backend& backend_;
    const Configuration& configuration_;
    PostedWork posted_;
    std::atomic<bool> window_gone_{false};
    bool loaded_once_ = false;  // UI thread only
};

}  // namespace quorvel::shell
