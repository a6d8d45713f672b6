/*
 * Replaces the test program's console sink with one process-wide recorder, which ConsoleCapture
 * switches on in its constructor, off in its destructor, and reads through. While recording, lines
 * are kept with the steady-clock time they arrived and open progress rows are dropped; otherwise
 * every call passes to the standard streams. Every member takes the one mutex, so writers on other
 * threads and a test reading lines never touch the vectors at once.
 */
#include "support/console_capture.hpp"

#include <chrono>
#include <mutex>
#include <optional>

namespace quorvel::test {
namespace {

/// Records while a capture is alive, else passes everything to the standard streams.
class RecordingSink final : public console::Sink {
public:
    void write_line(console::Stream stream, std::string_view line) override {
        std::lock_guard lock(mutex_);
        if (recording_) {
            lines_.push_back({stream, std::string(line)});
            times_.push_back(std::chrono::steady_clock::now());
            return;
        }
        console::standard_streams().write_line(stream, line);
    }
    void redraw_open_line(std::string_view row) override {
        std::lock_guard lock(mutex_);
        if (!recording_) console::standard_streams().redraw_open_line(row);
    }
    void end_open_line() override {
        std::lock_guard lock(mutex_);
        if (!recording_) console::standard_streams().end_open_line();
    }

    // Clears on both switches, so a new capture starts empty and an ended one leaves nothing
    // behind.
    void record(bool on) {
        std::lock_guard lock(mutex_);
        recording_ = on;
        lines_.clear();
        times_.clear();
    }
    std::vector<ConsoleLine> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
        times_.clear();
    }
    // times_ runs parallel to lines_, entry i being the time of line i; the first exact match
    // wins.
    std::optional<std::chrono::steady_clock::time_point> first_time_of(std::string_view text) const {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].text == text) return times_[i];
        return std::nullopt;
    }

private:
    mutable std::mutex mutex_;
    bool recording_ = false;
    std::vector<ConsoleLine> lines_;
    std::vector<std::chrono::steady_clock::time_point> times_;  // when each line was written
};

// A function-local static built on first use, so it exists even when a line is written during
// other static initialization.
RecordingSink& recording_sink() {
    static RecordingSink sink;
    return sink;
}

// Keeps the order in which the lines were written.
std::vector<std::string> texts_of(const std::vector<ConsoleLine>& lines, console::Stream stream) {
    std::vector<std::string> texts;
    for (const auto& line : lines)
        if (line.stream == stream) texts.push_back(line.text);
    return texts;
}

}  // namespace

// Only one capture at a time: a second one's destructor would switch recording off under the
// first.
ConsoleCapture::ConsoleCapture() { recording_sink().record(true); }
ConsoleCapture::~ConsoleCapture() { recording_sink().record(false); }

std::vector<ConsoleLine> ConsoleCapture::lines() const { return recording_sink().lines(); }
std::vector<std::string> ConsoleCapture::out_lines() const { return texts_of(lines(), console::Stream::out); }
std::vector<std::string> ConsoleCapture::err_lines() const { return texts_of(lines(), console::Stream::err); }
void ConsoleCapture::clear() { recording_sink().clear(); }
std::optional<std::chrono::steady_clock::time_point> ConsoleCapture::first_time_of(std::string_view text) const {
    return recording_sink().first_time_of(text);
}

}  // namespace quorvel::test

// The test programs' console is the recorder, in place of the programs' standard streams.
quorvel::console::Sink& quorvel::console::program_sink() { return test::recording_sink(); }
