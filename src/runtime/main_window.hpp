#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quorvel {

/// What the window offers native code: delivering one page event. The shell's implementation
/// marshals onto its UI thread; tests record. `emit` is called with the `main_window` lock held,
/// so calls arrive one row at a time and in order.
class EventSink {
public:
    virtual ~EventSink() = default;
    /// `payload_json` is the payload already serialised as JSON. A refusal carries the cause.
    virtual Result<> emit(std::string_view event, const std::string& payload_json) = 0;
};

/// The slot holding the window `main`: empty until the setup step, then the same window for the
/// rest of the process. Every page event goes through it. Thread-safe.
class MainWindow {
public:
    /// The setup step: store the window.
    void set(std::shared_ptr<EventSink> window);

    /// One row of events, sent while the slot's lock is held so that rows of different tasks never
    /// interleave. While the slot is empty, `send` sends nothing and succeeds.
    class Row {
    public:
        bool has_window() const { return window_ != nullptr; }
        /// Sends `event` with a JSON text payload. A refused send prints "failed to emit event"
        /// and the cause on standard error, and every later send of this row is skipped.
        Result<> send(std::string_view event, std::string_view text_payload);

    private:
        friend class MainWindow;
        Row(std::unique_lock<std::mutex> lock, EventSink* window) : lock_(std::move(lock)), window_(window) {}
        std::unique_lock<std::mutex> lock_;
        EventSink* window_;
        bool failed_ = false;
    };
    Row begin_row();

private:
    std::mutex mutex_;
    std::shared_ptr<EventSink> window_;
};

MainWindow& main_window();

}  // namespace quorvel
