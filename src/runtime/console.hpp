#pragma once
#include <string_view>

namespace quorvel::console {

/// Writes one line (the text plus "\n") to standard output and flushes it. Thread-safe.
void out(std::string_view line);
/// Writes one line to standard error. Thread-safe.
void err(std::string_view line);

/// Draws `row` over the current line of standard error (a progress bar) and leaves that line open:
/// the next line written on either stream ends it first, so no line lands inside the row.
/// Thread-safe.
void redraw_open_line(std::string_view row);
/// Ends the open line, if one is still open. Thread-safe.
void end_open_line();

enum class Stream { out, err };

/// Where the console's lines go. The console calls its sink with its own lock held, so a sink
/// sees one call at a time, in the order the lines were written.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void write_line(Stream stream, std::string_view line) = 0;
    virtual void redraw_open_line(std::string_view row) = 0;
    virtual void end_open_line() = 0;
};

/// The process's standard output and error.
Sink& standard_streams();

/// Where this program's lines go. Each program links its own definition beside its settings: the
/// launcher and the makers' tool write to `standard_streams()` (src/program/), the test programs
/// record (tests/support/), the fuzz targets drop them.
Sink& program_sink();

}  // namespace quorvel::console
