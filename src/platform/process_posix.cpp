#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/errno_text.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace quorvel::platform {
namespace {

// The variables the launcher set for itself ("NAME="), which children never see.
std::mutex launcher_only_mutex;
std::vector<std::string> launcher_only;

// The environment as the user gave it: ours without the launcher's own variables.
std::vector<char*> user_environment() {
    std::lock_guard lock(launcher_only_mutex);
    std::vector<char*> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        bool own = false;
        for (const auto& prefix : launcher_only) own = own || text.starts_with(prefix);
        if (!own) variables.push_back(*entry);
    }
    variables.push_back(nullptr);
    return variables;
}

// The launcher's own signal settings (an ignored SIGPIPE, a thread's blocked signals) stay with it;
// the game starts as if from a shell.
int reset_signals(posix_spawnattr_t& attributes, bool own_session) {
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    if (int error = posix_spawnattr_setsigdefault(&attributes, &all); error != 0) return error;
    if (int error = posix_spawnattr_setsigmask(&attributes, &none); error != 0) return error;
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (own_session) flags |= POSIX_SPAWN_SETSID;
    return posix_spawnattr_setflags(&attributes, flags);
}

}  // namespace

namespace {

// The one way a child starts: with the user's environment, the standard streams and nothing else
// of ours, every signal at its default; `own_session` for one that outlives the launcher.
Result<pid_t> spawn(const std::filesystem::path& program, std::vector<char*> argv, bool own_session) {
    std::string program_text = program.string();
    argv.insert(argv.begin(), program_text.data());
    argv.push_back(nullptr);
    auto environment = user_environment();
    posix_spawn_file_actions_t actions;
    if (int error = posix_spawn_file_actions_init(&actions); error != 0) return fail(errno_text(error));
    posix_spawnattr_t attributes;
    if (int error = posix_spawnattr_init(&attributes); error != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return fail(errno_text(error));
    }
    int error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (error == 0) error = reset_signals(attributes, own_session);
    pid_t pid = 0;
    // posix_spawn reports a failed exec (missing file, no execute permission) as its result.
    if (error == 0)
        error = posix_spawn(&pid, program_text.c_str(), &actions, &attributes, argv.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return fail(errno_text(error));
    return pid;
}

}  // namespace

std::int64_t current_process_id() { return static_cast<std::int64_t>(::getpid()); }

Result<ChildProcess> start_process(const std::filesystem::path& program, const std::string& argument) {
    auto pid = spawn(program, {const_cast<char*>(argument.c_str())}, false);
    if (!pid) return std::unexpected(pid.error());
    return ChildProcess{*pid};
}

Result<> start_detached_process(const std::filesystem::path& program) {
    auto pid = spawn(program, {}, true);
    if (!pid) return std::unexpected(pid.error());
    return {};
}

void set_launcher_only_variable(const std::string& name, const std::string& value) {
    if (std::getenv(name.c_str())) return;  // the user's own value stays, and reaches children
    if (::setenv(name.c_str(), value.c_str(), 0) != 0) return;
    std::lock_guard lock(launcher_only_mutex);
    launcher_only.push_back(name + "=");
}

Result<ProcessEnd> wait_for_process(const ChildProcess& child) {
    int status = 0;
    while (waitpid(static_cast<pid_t>(child.native_id), &status, 0) < 0) {
        if (errno != EINTR) return fail(errno_text(errno));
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

bool process_running(std::int64_t id) {
    // 0 and negative ids name process groups to kill(); they are no process of their own.
    if (id <= 0 || id > std::numeric_limits<pid_t>::max()) return false;
    // Signal 0 only asks whether the process could be signalled: EPERM means it exists.
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

}  // namespace quorvel::platform
