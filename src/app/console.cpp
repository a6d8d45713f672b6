/*
 * Writes lines to standard output or standard error under one mutex, or appends them to a shared
 * list instead while a Capture is alive. The Capture constructor points the writer at that list
 * and the destructor points it back. Both clear the list, so lines from one capture never reach
 * the next.
 */
#include "app/console.hpp"

#include <cstdio>
#include <mutex>

namespace quorvel::console {
namespace {

std::mutex console_mutex;
std::vector<Line>* capture_target = nullptr;  // guarded by console_mutex

void write(Stream stream, std::string_view line) {
    std::lock_guard lock(console_mutex);
    if (capture_target) {
        capture_target->push_back({stream, std::string(line)});
        return;
    }
    // Each line is flushed right after it is written, so nothing waits in the stdio buffer.
    FILE* f = stream == Stream::out ? stdout : stderr;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    std::fflush(f);
}

std::vector<Line> recorded;  // the one capture's lines

}  // namespace

void out(std::string_view line) { write(Stream::out, line); }
void err(std::string_view line) { write(Stream::err, line); }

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
    // lines() copies the list under the lock, so the filtering below runs without holding it.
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
