// The fuzz targets' console: the launcher's lines are of no use in a run of millions of inputs,
// so they are dropped (standard error stays open, for the message of a broken invariant).
#include "runtime/console.hpp"

namespace quorvel::console {
namespace {

struct Dropped final : Sink {
    void write_line(Stream, std::string_view) override {}
    void redraw_open_line(std::string_view) override {}
    void end_open_line() override {}
};

}  // namespace

Sink& program_sink() {
    static Dropped dropped;
    return dropped;
}

}  // namespace quorvel::console
