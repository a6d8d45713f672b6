/*
 * Serialises page events: begin_row hands the slot's lock and current window to a Row that holds
 * both until it is destroyed. send encodes each text as a JSON string and stops after the first
 * refusal.
 */
#include "runtime/main_window.hpp"

#include <nlohmann/json.hpp>

#include "runtime/console.hpp"

namespace quorvel {

void MainWindow::set(std::shared_ptr<EventSink> window) {
    std::lock_guard lock(mutex_);
    window_ = std::move(window);
}

MainWindow::Row MainWindow::begin_row() {
    std::unique_lock lock(mutex_);
    // A plain pointer is enough because set needs this same lock, so the window cannot be replaced
    // while the row lives.
    EventSink* window = window_.get();
    return Row(std::move(lock), window);
}

Result<> MainWindow::Row::send(std::string_view event, std::string_view text_payload) {
    if (!window_) return {};
    if (failed_) return fail("failed to emit event: an earlier event of this row was refused");
    // Payloads come from the network; replace broken UTF-8 rather than fail the row.
    auto payload =
        nlohmann::json(std::string(text_payload)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto sent = window_->emit(event, payload);
    if (!sent) {
        failed_ = true;
        console::err("failed to emit event: " + sent.error().text);
        return fail("failed to emit event: " + sent.error().text);
    }
    return {};
}

MainWindow& main_window() {
    static MainWindow instance;
    return instance;
}

}  // namespace quorvel
