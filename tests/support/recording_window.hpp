#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/main_window.hpp"

namespace quorvel::test {

struct RecordedEvent {
    std::string name;
    std::string payload_json;
    bool operator==(const RecordedEvent&) const = default;
};

/// Stands in for the window: records every event it is given, and can refuse the n-th send.
class RecordingWindow : public EventSink {
public:
    Result<> emit(std::string_view event, const std::string& payload_json) override {
        std::lock_guard lock(mutex_);
        if (refuse_at_ && *refuse_at_ == events_.size() + refused_) {
            ++refused_;
            return fail("the window is gone");
        }
        events_.push_back({std::string(event), payload_json});
        return {};
    }
    std::vector<RecordedEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    /// Refuse the send with this zero-based index (counting every attempt).
    void refuse_send(std::size_t index) {
        std::lock_guard lock(mutex_);
        refuse_at_ = index;
    }

private:
    mutable std::mutex mutex_;
    std::vector<RecordedEvent> events_;
    std::optional<std::size_t> refuse_at_;
    std::size_t refused_ = 0;
};

/// The JSON text form of a text payload, as events carry it: ev("color", "red").
inline RecordedEvent ev(std::string name, const std::string& text) {
    std::string json = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') json += '\\';
        json += c;
    }
    return {std::move(name), json + "\""};
}

}  // namespace quorvel::test
