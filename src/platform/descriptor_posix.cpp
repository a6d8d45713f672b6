/*
 * Implements an owning wrapper for a POSIX descriptor, where -1 means nothing is held, and a loop
 * that writes a whole buffer. Each move leaves the source at -1, so only one object ever closes a
 * given descriptor.
 */
#include "platform/descriptor_posix.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace quorvel::platform {

Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
}

Descriptor::~Descriptor() { reset(); }

int Descriptor::release() { return std::exchange(fd_, -1); }

void Descriptor::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

int Descriptor::close() {
    // fd_ becomes -1 before the call, so the destructor never closes it a second time, even when
    // this close fails.
    if (::close(std::exchange(fd_, -1)) != 0) return errno;
    return 0;
}

int write_all(int fd, std::span<const char>& left, WriteCall call) {
    while (!left.empty()) {
        const ssize_t n = call == WriteCall::send ? ::send(fd, left.data(), left.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                                                  : ::write(fd, left.data(), left.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // For example, with 10 bytes left and n = 4, the next pass sends the last 6; on an error,
        // `left` holds exactly what was not written.
        left = left.subspan(static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace quorvel::platform
