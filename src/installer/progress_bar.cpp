/*
 * Draws a download's byte progress as one console row. render_progress_line builds the text from a
 * ProgressView snapshot, and ProgressBar keeps the position, start time and spinner tick, turning
 * each throttled set_position and the final finish into a snapshot. Rows go through
 * console::redraw_open_line, so each draw rewrites the same row, and the row is ended once: by
 * finish, or by the destructor for a bar that drew but never finished.
 */
#include "installer/progress_bar.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/terminal.hpp"
#include "runtime/console.hpp"

namespace quorvel::installer {
namespace {

// Eight frames cycle while downloading. The last, a blank, is shown only once finished, which is
// why the tick is taken modulo size minus one.
constexpr std::array<const char*, 9> spinner_frames{"⠁", "⠂", "⠄", "⡀", "⢀", "⠠", "⠐", "⠈", " "};
constexpr auto redraw_interval = std::chrono::milliseconds(100);

std::string fixed(double value, int decimals) {
    char digits[64];
    auto written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    return std::string(digits, written.ptr);
}

std::string two_digits(std::uint64_t value) {
    std::string text = std::to_string(value);
    if (text.size() < 2) text.insert(0, 1, '0');
    return text;
}

std::string elapsed_precise(double seconds) {
    auto whole = static_cast<std::uint64_t>(seconds);
    // Example: 3725.9 s truncates to 3725, giving "01:02:05". Hours are not wrapped, so 100 hours
    // prints "100".
    return two_digits(whole / 3600) + ":" + two_digits(whole / 60 % 60) + ":" + two_digits(whole % 60);
}

// Remaining time at the average speed so far, in seconds with one decimal.
std::string eta(const ProgressView& view) {
    double remaining = 0;
    // There is no estimate at position zero (no speed yet), at the full length, or once finished,
    // so it prints "0.0s". Example: 10 s for 25 of 100 bytes gives 10/25*75 = "30.0s".
    if (!view.finished && view.position > 0 && view.position < view.length)
        remaining = view.elapsed_seconds / static_cast<double>(view.position) *
                    static_cast<double>(view.length - view.position);
    return fixed(remaining, 1) + "s";
}

std::string painted(const std::string& text, const char* code, bool colour) {
    if (!colour || text.empty()) return text;
    return std::string("\x1b[") + code + "m" + text + "\x1b[0m";
}

}  // namespace

std::string binary_bytes(std::uint64_t bytes) {
    static constexpr std::array<const char*, 6> prefixes{"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes);
    std::size_t prefix = 0;
    // Example: 10,000,000 bytes /1024 = 9765.6, and /1024 again = 9.54 with prefix 1, giving "9.54
    // MiB". The loop stops at EiB, so larger values keep that prefix.
    for (value /= 1024; value >= 1024 && prefix + 1 < prefixes.size(); value /= 1024) ++prefix;
    return fixed(value, 2) + " " + prefixes[prefix];
}

std::string render_progress_line(const ProgressView& view, int columns, bool colour) {
    const char* spinner =
        view.finished ? spinner_frames.back() : spinner_frames[view.tick % (spinner_frames.size() - 1)];
    std::string head = std::string(spinner) + " [" + elapsed_precise(view.elapsed_seconds) + "] [";
    std::string tail = "] " + binary_bytes(view.position) + "/" + binary_bytes(view.length) + " (" + eta(view) + ")";
    // The spinner is one glyph of several bytes, so its bytes are subtracted and one column added
    // back. The tail is ASCII, so its size is its width. The bar keeps at least 10 cells even if
    // the row then overflows.
    int head_columns = static_cast<int>(head.size()) - static_cast<int>(std::string_view(spinner).size()) + 1;
    int width = std::max(columns - head_columns - static_cast<int>(tail.size()), 10);

    double fraction =
        view.length == 0 ? 1.0
                         : static_cast<double>(std::min(view.position, view.length)) / static_cast<double>(view.length);
    int filled = std::clamp(static_cast<int>(fraction * width), 0, width);
    std::string done(static_cast<std::size_t>(filled), '#');
    std::string rest;
    if (filled < width) {
        rest.assign(static_cast<std::size_t>(width - filled), '-');
        // The first unfilled cell becomes the arrow, so a partial bar reads "###>---" and a full
        // bar has no arrow.
        rest.front() = '>';
    }

    return painted(spinner, "32", colour) + head.substr(std::string_view(spinner).size()) +
           painted(done, "36", colour) + painted(rest, "34", colour) + tail;
}

ProgressBar::ProgressBar(std::uint64_t length)
    : length_(length), visible_(platform::stderr_is_terminal()), start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() {
    if (drawn_ && !finished_) console::end_open_line();
}

void ProgressBar::set_position(std::uint64_t position) {
    position_ = std::min(position, length_);
    if (!visible_ || finished_) return;
    auto now = std::chrono::steady_clock::now();
    // Calls within 100 ms of the last draw only store the position. The first call draws, because
    // last_draw_ starts at the clock's zero.
    if (now - last_draw_ < redraw_interval) return;
    last_draw_ = now;
    draw(false);
}

void ProgressBar::finish() {
    if (finished_) return;
    finished_ = true;
    position_ = length_;
    if (visible_) draw(true);
}

void ProgressBar::draw(bool finished) {
    ProgressView view{position_, length_,
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(), tick_++,
                      finished};
    // Through the console, so that another thread's line never lands inside the row.
    console::redraw_open_line(render_progress_line(view, platform::stderr_columns(), true));
    if (finished) console::end_open_line();
    drawn_ = true;
}

}  // namespace quorvel::installer
