#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/process.hpp"

extern char** environ;

namespace quorvel::platform {
namespace {

std::string system_text(int error_number) { return std::system_category().message(error_number); }

}  // namespace

Result<ChildProcess> start_process(const std::filesystem::path& program, const std::string& argument) {
    std::string program_text = program.string();
    std::vector<char*> argv{program_text.data(), const_cast<char*>(argument.c_str()), nullptr};
    // The game gets the standard streams and nothing else of ours (sockets, pipes, files).
    posix_spawn_file_actions_t actions;
    if (int error = posix_spawn_file_actions_init(&actions); error != 0) return fail(system_text(error));
    int error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    // posix_spawn reports a failed exec (missing file, no execute permission) as its result.
    if (error == 0) error = posix_spawn(&pid, program_text.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return fail(system_text(error));
    return ChildProcess{pid};
}

Result<ProcessEnd> wait_for_process(const ChildProcess& child) {
    int status = 0;
    while (waitpid(static_cast<pid_t>(child.native_id), &status, 0) < 0) {
        if (errno != EINTR) return fail(system_text(errno));
    }
    ProcessEnd end;
    if (WIFEXITED(status)) {
        end.exit_code = static_cast<std::uint32_t>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
        if (const char* abbreviation = sigabbrev_np(end.signal)) end.signal_name = std::string("SIG") + abbreviation;
        end.core_dumped = WCOREDUMP(status);
    }
    return end;
}

}  // namespace quorvel::platform
