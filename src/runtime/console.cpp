#include "runtime/console.hpp"

#include <cstdio>
#include <mutex>

namespace quorvel::console {
namespace {

class StandardStreams final : public Sink {
public:
    void write_line(Stream stream, std::string_view line) override {
        // Standard output and error often share one terminal: a line on either ends the open row.
        end_open_line();
        FILE* f = stream == Stream::out ? stdout : stderr;
        std::fwrite(line.data(), 1, line.size(), f);
        std::fputc('\n', f);
        std::fflush(f);
    }

    void redraw_open_line(std::string_view row) override {
        std::fputc('\r', stderr);
        std::fwrite(row.data(), 1, row.size(), stderr);
        std::fflush(stderr);
        line_open_ = true;
    }

    void end_open_line() override {
        if (!line_open_) return;
        line_open_ = false;
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    bool line_open_ = false;  // standard error's last row has no line feed yet
};

std::mutex console_mutex;  // one line at a time reaches the program's sink

}  // namespace

Sink& standard_streams() {
    static StandardStreams streams;
    return streams;
}

void out(std::string_view line) {
    std::lock_guard lock(console_mutex);
    program_sink().write_line(Stream::out, line);
}

void err(std::string_view line) {
    std::lock_guard lock(console_mutex);
    program_sink().write_line(Stream::err, line);
}

void redraw_open_line(std::string_view row) {
    std::lock_guard lock(console_mutex);
    program_sink().redraw_open_line(row);
}

void end_open_line() {
    std::lock_guard lock(console_mutex);
    program_sink().end_open_line();
}

}  // namespace quorvel::console
