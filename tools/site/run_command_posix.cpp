/*
 * Starts a program directly by path lookup, without a shell, and waits for it. With `capture`, a
 * pipe carries the child's standard output back and it is read to the end before the wait;
 * otherwise the child shares our output. Standard error is never redirected. A failure to make the
 * pipe or to spawn is an error. A nonzero exit or a death by signal is still a result, and the
 * caller judges it.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "run_command.hpp"

extern char** environ;

namespace quorvel::site {

Result<CommandResult> run_command(const std::vector<std::string>& arguments, bool capture) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // posix_spawnp takes non-const char pointers but does not write through them, so the strings'
    // buffers serve as argv, and the null pointer after them ends the list.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int pipe_ends[2] = {-1, -1};
    // O_CLOEXEC closes both pipe ends in the child at exec; only the dup2 onto standard output
    // survives there.
    if (capture && ::pipe2(pipe_ends, O_CLOEXEC) != 0)
        return fail(std::string("cannot make a pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture) posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    pid_t child = -1;
    const int started = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read loop below would never see end of file after
    // the child exits.
    if (capture) ::close(pipe_ends[1]);
    if (started != 0) {
        if (capture) ::close(pipe_ends[0]);
        return fail("cannot start " + arguments[0] + ": " + std::strerror(started));
    }
    CommandResult result;
    if (capture) {
        char buffer[65536];
        ssize_t n;
        // Reading everything before waitpid keeps a child with much output from blocking on a full
        // pipe; EINTR retries, while 0 (end of file) or any other error ends the loop.
        while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) result.output.append(buffer, std::size_t(n));
        ::close(pipe_ends[0]);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Only a normal exit gives its status; a signal or any other end gives -1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace quorvel::site
