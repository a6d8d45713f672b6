#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace quorvel::platform {

/// This process's identifier (Discord shows an activity for it; temporary names carry it).
std::int64_t current_process_id();

/// A started child process, to be waited for once.
struct ChildProcess {
    std::int64_t native_id = -1;
};

/// How a child process ended: its exit code, or, where the system has such endings, the signal
/// that ended it.
struct ProcessEnd {
    std::optional<std::uint32_t> exit_code;
    int signal = 0;
    std::string signal_name;  // "SIGKILL"; empty when the system has no name for it
    bool core_dumped = false;
};

/// Starts `program` with exactly one argument. The child inherits the standard streams, the
/// user's environment (none of the launcher's own variables) and the current folder; it starts
/// with every signal at its default action and none blocked, whatever the launcher set for itself.
/// Fails with the system's text (missing, not executable).
Result<ChildProcess> start_process(const std::filesystem::path& program, const std::string& argument);

/// Starts `program` with no argument as a process of its own, never waited for: it gets what a
/// child of `start_process` gets and outlives the launcher (a session of its own on POSIX).
/// Fails with the system's text.
Result<> start_detached_process(const std::filesystem::path& program);

/// Sets the environment variable `name` to `value` for the launcher itself when the user has not
/// set it, and then keeps it out of the environment of every process started later. Call it before
/// any other thread exists.
void set_launcher_only_variable(const std::string& name, const std::string& value);

/// Blocks the calling thread until the child has ended. Fails with the system's text.
Result<ProcessEnd> wait_for_process(const ChildProcess& child);

/// True when a process with this id is running now, or when the system will not say (another
/// user's); false for an id no process has.
bool process_running(std::int64_t id);

}  // namespace quorvel::platform
