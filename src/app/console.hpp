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
