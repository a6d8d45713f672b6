#include "runtime/console.hpp"

#include <cstdio>
#include <mutex>

namespace quorvel::console {
namespace {

std::mutex console_mutex;
std::vector<Line>* capture_target = nullptr;  // guarded by console_mutex
bool line_open = false;                       // standard error's last row has no line feed yet; guarded

void close_open_line() {
    if (!line_open) return;
    line_open = false;
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void write(Stream stream, std::string_view line) {
    std::lock_guard lock(console_mutex);
    if (capture_target) {
        capture_target->push_back({stream, std::string(line)});
        return;
    }
    // Standard output and error often share one terminal: a line on either ends the open row.
    close_open_line();
    FILE* f = stream == Stream::out ? stdout : stderr;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    std::fflush(f);
}

std::vector<Line> recorded;  // the one capture's lines

}  // namespace

void out(std::string_view line) { write(Stream::out, line); }
void err(std::string_view line) { write(Stream::err, line); }

void redraw_open_line(std::string_view row) {
    std::lock_guard lock(console_mutex);
    if (capture_target) return;
    std::fputc('\r', stderr);
    std::fwrite(row.data(), 1, row.size(), stderr);
    std::fflush(stderr);
    line_open = true;
}

void end_open_line() {
    std::lock_guard lock(console_mutex);
    close_open_line();
}

Capture::Capture() {
    std::lock_guard lock(console_mutex);
    recorded.clear();
    capture_target = &recorded;
}

Capture::~Capture() {
    std::lock_guard lock(console_mutex);
    capture_target = nullptr;
    recorded.clear();
}

std::vector<Line> Capture::lines() const {
    std::lock_guard lock(console_mutex);
    return recorded;
}

std::vector<std::string> Capture::out_lines() const {
    std::vector<std::string> result;
    for (auto& l : lines())
        if (l.stream == Stream::out) result.push_back(l.text);
    return result;
}

std::vector<std::string> Capture::err_lines() const {
    std::vector<std::string> result;
    for (auto& l : lines())
        if (l.stream == Stream::err) result.push_back(l.text);
    return result;
}

void Capture::clear() {
    std::lock_guard lock(console_mutex);
    recorded.clear();
}

}  // namespace quorvel::console
