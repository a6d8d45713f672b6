#pragma once
#include <span>

namespace quorvel::platform {

/// An open file descriptor owned by one object and closed when that object goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    /// Hands the descriptor over; this object then owns nothing.
    int release();
    /// Closes what is held (if anything) and holds `fd` instead.
    void reset(int fd = -1);
    /// Closes now, so that a failing close is seen: 0, or the errno of the failure.
    int close();

private:
    int fd_ = -1;
};

/// How `write_all` hands bytes to the system.
enum class WriteCall {
    write,  ///< `write`: files
    send,   ///< `send` without waiting and without SIGPIPE when the peer has gone: sockets
};

/// Writes `left` to `fd` until every byte has gone, going on after interruptions and short writes;
/// `left` keeps what has not been written. Gives 0, or the errno of the call that failed (EAGAIN
/// when a socket is full: wait until it is writable and call again with what is left).
int write_all(int fd, std::span<const char>& left, WriteCall call = WriteCall::write);

}  // namespace quorvel::platform
