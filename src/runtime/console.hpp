#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::console {

/// Writes one line (the text plus "\n") to standard output and flushes it. Thread-safe.
void out(std::string_view line);
/// Writes one line to standard error. Thread-safe.
void err(std::string_view line);

/// Draws `row` over the current line of standard error (a progress bar) and leaves that line open:
/// the next line written on either stream ends it first, so no line lands inside the row.
/// Thread-safe; draws nothing while a Capture is alive.
void redraw_open_line(std::string_view row);
/// Ends the open line, if one is still open. Thread-safe.
void end_open_line();

enum class Stream { out, err };
struct Line {
    Stream stream;
    std::string text;
    bool operator==(const Line&) const = default;
};

/// While alive, every line is recorded here instead of being written (for tests). One at a time.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::vector<Line> lines() const;
    std::vector<std::string> out_lines() const;
    std::vector<std::string> err_lines() const;
    void clear();
};

}  // namespace quorvel::console
