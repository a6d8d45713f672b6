#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quorvel::installer {

/// Displayed progress advances in steps of this many bytes.
inline constexpr std::uint64_t download_step_size = 223211;

/// "Descargando Recursos... 44.64%": shown/total*100 with two decimals.
std::string download_button_text(std::uint64_t shown, std::uint64_t total);

/// Turns the bytes received so far into the download's progress steps. With a total of N bytes
/// there are ceil(N / step) steps; step k shows min(k * step, N) and is reported as soon as that
/// many bytes have arrived, so the last step always shows the whole body.
class DownloadProgress {
public:
    using StepHandler = std::function<void(std::uint64_t shown, std::uint64_t total)>;
    explicit DownloadProgress(StepHandler on_step) : on_step_(std::move(on_step)) {}

    /// The length the server announced, when it announced one.
    void expect(std::uint64_t total) { expected_ = total; }
    /// Reports every step that `received` bytes complete.
    void received(std::uint64_t received);
    /// The body is whole: reports the steps still missing for its true length.
    void complete(std::uint64_t total);

private:
    void report_up_to(std::uint64_t received, std::uint64_t total);

    StepHandler on_step_;
    std::optional<std::uint64_t> expected_;
    std::uint64_t steps_sent_ = 0;
};

}  // namespace quorvel::installer
