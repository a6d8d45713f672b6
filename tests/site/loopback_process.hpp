#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

// A server program the test starts on loopback (rclone serve, nginx) and stops when it ends.

namespace quorvel::test {

/// A free loopback port: bound, read back and released for the server.
inline int free_loopback_port() {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    (void)::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

class LoopbackServer {
public:
    /// Starts `arguments` (the program first, on PATH) and waits until 127.0.0.1:`port` accepts
    /// a connection; `started()` says whether it did within a bounded number of tries.
    LoopbackServer(const std::vector<std::string>& arguments, int port) {
        pid_ = ::fork();
        if (pid_ == 0) {
            // The test program may block signals for its own threads; the server starts clean, and
            // leaves the test's output streams alone.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            std::vector<char*> argv;
            argv.reserve(arguments.size() + 1);
            for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        for (int attempt = 0; attempt < 500 && !started_; ++attempt) {
            int socket = ::socket(AF_INET, SOCK_STREAM, 0);
            started_ = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(socket);
            if (!started_) ::usleep(20000);
        }
    }
    ~LoopbackServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);  // a test server has nothing to save
            ::waitpid(pid_, nullptr, 0);
        }
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    bool started() const { return started_; }

private:
    pid_t pid_ = -1;
    bool started_ = false;
};

}  // namespace quorvel::test
