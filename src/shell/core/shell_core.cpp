#include "shell/core/shell_core.hpp"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

#include "runtime/main_window.hpp"
#include "shell/core/bridge_protocol.hpp"
#include "shell/core/page_events.hpp"
#include "shell/core/page_location.hpp"

namespace quorvel::shell {

using nlohmann::json;

Result<> ShellCore::run() {
    if (auto made = backend_.create_window(*this); !made) return made;
    posted_.attach([this] { backend_.wake(); });
    return backend_.run_loop();
}

Result<> ShellCore::web_view_ready() {
    // The setup step: from here on native code reaches the page through `main_window`.
    main_window().set(std::make_shared<PageEvents>(*this, backend_));
    return backend_.load_page(start_address);
}

void ShellCore::receive_message(std::string_view source, std::string_view text, PageReply reply) {
    if (!is_page_address(source)) {
        if (reply.refuse) reply.refuse();
        return;
    }
    auto message = read_bridge_message(text);
    if (!message) {
        // Answered only when the page can tell which call it is for.
        json id = bridge_message_id(text);
        if (reply.replies_in_transport || !id.is_null())
            reply.answer(bridge_answer(std::unexpected(message.error()), id));
        return;
    }
    if (message->kind == BridgeMessage::Kind::window) {
        auto request = read_window_request(message->name);
        if (request && *request == WindowRequest::close) end_program();
        Result<json> outcome = request ? Result<json>(backend_.answer_window_request(*request))
                                       : Result<json>(std::unexpected(request.error()));
        reply.answer(bridge_answer(outcome, message->id));
        return;
    }
    // The command answers once, from a worker thread (or at once for an unknown name); the web
    // view is reached from the UI thread only.
    dispatch(configuration_.commands, message->name, std::move(message->args),
             [this, answer = std::move(reply.answer), id = message->id](Result<json> outcome) {
                 post([answer, text = bridge_answer(outcome, id)] { answer(text); });
             });
}

bool ShellCore::allows_navigation(std::string_view address) { return is_page_address(address); }

void ShellCore::new_window_requested(const std::string& address) {
    if (!configuration_.link_opens_externally(address)) return;
    // The system may take a while to open it: from the loop, not inside the web view's callback.
    post([this, address] { backend_.open_externally(address); });
}

void ShellCore::end_program() {
    window_gone_ = true;
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

bool ShellCore::ask(const update::UpdatePrompt& prompt) {
    auto answer = std::make_shared<std::promise<bool>>();
    auto answered = answer->get_future();
    post([this, prompt, answer] { answer->set_value(backend_.ask_yes_no(prompt.title, prompt.message)); });
    return answered.get();
}

}  // namespace quorvel::shell
