#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace quorvel::installer {

/// One moment of the download bar, for drawing.
struct ProgressView {
    std::uint64_t position = 0;
    std::uint64_t length = 0;
    double elapsed_seconds = 0;
    unsigned tick = 0;  // advances the spinner
    bool finished = false;
};

/// The bar's line, `columns` wide, in the layout
/// "{spinner:.green} [{elapsed_precise}] [{wide_bar:.cyan/blue}] {bytes}/{total_bytes} ({eta})"
/// with the bar drawn from "#>-" and the amounts in powers of 1024. `colour` adds the ANSI colours.
std::string render_progress_line(const ProgressView& view, int columns, bool colour);

/// "512 B", "1.50 KiB", "9.54 MiB": the amounts as the bar shows them.
std::string binary_bytes(std::uint64_t bytes);

/// The console bar of a download, drawn on standard error. It draws only when standard error is a
/// terminal (a redirected stream would fill with redraws), and redraws at most every 100 ms.
class ProgressBar {
public:
    explicit ProgressBar(std::uint64_t length);
    /// A bar left unfinished (the download broke off) still ends its line.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    void set_position(std::uint64_t position);
    /// Draws the bar at its full length and ends its line.
    void finish();

private:
    void draw(bool finished);

    std::uint64_t length_;
    std::uint64_t position_ = 0;
    unsigned tick_ = 0;
    bool visible_;
    bool finished_ = false;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace quorvel::installer
