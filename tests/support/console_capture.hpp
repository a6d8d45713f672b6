#pragma once
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/console.hpp"

namespace quorvel::test {

struct ConsoleLine {
    console::Stream stream;
    std::string text;
    bool operator==(const ConsoleLine&) const = default;
};

/// A failed comparison shows the line as its stream and text.
inline void PrintTo(const ConsoleLine& line, std::ostream* out) {
    *out << (line.stream == console::Stream::err ? "err: " : "out: ") << line.text;
}

/// While alive, every console line is recorded here instead of being written, and progress rows
/// are not drawn. One at a time. With no capture alive the test program's console writes to the
/// standard streams as the program does.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    std::vector<ConsoleLine> lines() const;
    std::vector<std::string> out_lines() const;
    std::vector<std::string> err_lines() const;
    void clear();
    /// When the first line with this text was written (the steady clock, the same in every
    /// process), for a benchmark that times the run up to it.
    std::optional<std::chrono::steady_clock::time_point> first_time_of(std::string_view text) const;
};

}  // namespace quorvel::test
