#include <gtest/gtest.h>

#include <cstdint>

#include "platform/process.hpp"

namespace quorvel::platform {
namespace {

TEST(ProcessRunning, TellsARunningProcessFromAnIdNoProcessHas) {
    struct Case {
        const char* what;
        std::int64_t id;
        bool running;
    } cases[] = {
        {"this process", current_process_id(), true},
        // Beyond the largest id either system hands out (and, on Windows, no multiple of four).
        {"an id no process has", 2147483646, false},
        {"past any id", std::int64_t{1} << 40, false},
        {"zero, which POSIX reads as this process group", 0, false},
        {"negative, which POSIX reads as a process group", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(process_running(c.id), c.running);
    }
}

}  // namespace
}  // namespace quorvel::platform
