/*
 * Turns bytes received into progress steps and formats a step's button text. A DownloadProgress
 * counts the steps it has reported, so a later call never repeats one, and `complete` reports the
 * steps that a missing or short announced length left out.
 */
#include "installer/download_progress.hpp"

#include <algorithm>
#include <charconv>

namespace quorvel::installer {

std::string download_button_text(std::uint64_t shown, std::uint64_t total) {
    double percentage = static_cast<double>(shown) / static_cast<double>(total) * 100.0;
    char digits[64];
    auto written = std::to_chars(digits, digits + sizeof digits, percentage, std::chars_format::fixed, 2);
    return "Descargando Recursos... " + std::string(digits, written.ptr) + "%";
}

void DownloadProgress::report_up_to(std::uint64_t received, std::uint64_t total) {
    // ceil(total / step): a total of 500000 gives (500000 + 223210) / 223211 = 3 steps, showing
    // 223211, 446422 and 500000.
    std::uint64_t steps = (total + download_step_size - 1) / download_step_size;
    while (steps_sent_ < steps) {
        std::uint64_t shown = std::min((steps_sent_ + 1) * download_step_size, total);
        if (received < shown) return;
        ++steps_sent_;
        on_step_(shown, total);
    }
}

void DownloadProgress::received(std::uint64_t received) {
    // Without an announced length the steps follow once the body is whole.
    if (expected_) report_up_to(received, *expected_);
}

void DownloadProgress::complete(std::uint64_t total) { report_up_to(total, total); }

}  // namespace quorvel::installer
