/*
 * Serves a local socket whose frames are an 8-byte header (opcode, then payload length, both
 * little-endian) followed by a JSON payload. A background thread accepts one client at a time and
 * records every frame with its connection number. It answers a handshake (opcode 0) with a READY
 * dispatch and a SET_ACTIVITY command with an echo of its activity and nonce, unless a one-shot
 * raw answer was queued. Test threads read, await or push frames; mutex_ guards the frames, the
 * queued answers and the client descriptor.
 */
#include "fake_discord.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace quorvel::test {
namespace {

// Returns false on end of stream, on an error or on the receive timeout, so a frame cut short
// counts as a lost connection.
bool read_all(int fd, char* into, std::size_t size) {
    while (size > 0) {
        ssize_t got = ::recv(fd, into, size, 0);
        if (got <= 0) return false;
        into += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; the first failed
// send ends the write silently.
void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return;
        done += static_cast<std::size_t>(sent);
    }
}

// Bytes 05 01 00 00 give 5 + 256 = 261; the top byte is widened before its 24-bit shift.
std::uint32_t u32_le(const unsigned char* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

FakeDiscord::FakeDiscord(std::filesystem::path socket_path) : path_(std::move(socket_path)) {
    std::filesystem::create_directories(path_.parent_path());
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // address was zeroed and one byte is held back, so sun_path stays NUL-terminated.
    std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 8) != 0)
        throw std::runtime_error("cannot listen on " + path_.string());
    thread_ = std::thread([this] { serve(); });
}

FakeDiscord::~FakeDiscord() {
    // serve sees this within one 20 ms poll, and a paced answer sees it between bytes; joining
    // before closing keeps the thread off closed descriptors.
    stopping_ = true;
    thread_.join();
    close_client();
    ::close(listen_fd_);
    std::error_code ignored;
    // Removing the socket file lets a later server bind the same path.
    std::filesystem::remove(path_, ignored);
}

// Used for the next handshake only; a zero pace sends it at once, any other pace sends one byte
// per pace.
void FakeDiscord::answer_next_handshake_with(std::string raw, std::chrono::milliseconds pace) {
    std::lock_guard lock(mutex_);
    handshake_answer_ = Answer{std::move(raw), pace};
}

void FakeDiscord::answer_next_activity_with(std::string raw, std::chrono::milliseconds pace) {
    std::lock_guard lock(mutex_);
    activity_answer_ = Answer{std::move(raw), pace};
}

void FakeDiscord::send_to_client(const std::string& raw) {
    std::lock_guard lock(mutex_);
    if (client_fd_ >= 0) write_all(client_fd_, raw);
}

void FakeDiscord::drop_client() {
    std::lock_guard lock(mutex_);
    // The serving thread sees the end of the stream and closes the descriptor itself.
    if (client_fd_ >= 0) ::shutdown(client_fd_, SHUT_RDWR);
}

void FakeDiscord::close_client() {
    std::lock_guard lock(mutex_);
    if (client_fd_ >= 0) ::close(client_fd_);
    client_fd_ = -1;
}

std::vector<ReceivedFrame> FakeDiscord::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::vector<ReceivedFrame> FakeDiscord::wait_for_frames(std::size_t count,
                                                        const std::function<bool(const ReceivedFrame&)>& match) const {
    // Rescans every recorded frame, from all connections, every 10 ms for up to 20 s; past the
    // deadline it returns what matched, possibly fewer than count, so callers check the size.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<ReceivedFrame> matching;
    for (;;) {
        matching.clear();
        for (auto& frame : frames())
            if (match(frame)) matching.push_back(frame);
        if (matching.size() >= count || std::chrono::steady_clock::now() > deadline) return matching;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<nlohmann::json> FakeDiscord::wait_for_activities(std::size_t count) const {
    std::vector<nlohmann::json> activities;
    auto frames = wait_for_frames(count, [](const ReceivedFrame& frame) {
        return frame.opcode == 1 && frame.body.is_object() && frame.body.value("cmd", "") == "SET_ACTIVITY";
    });
    activities.reserve(frames.size());
    for (auto& frame : frames) activities.push_back(frame.body["args"]["activity"]);
    return activities;
}

void FakeDiscord::send_answer(int fd, const Answer& answer) {
    if (answer.pace == std::chrono::milliseconds::zero()) return write_all(fd, answer.raw);
    for (char byte : answer.raw) {
        if (stopping_ || ::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return;
        std::this_thread::sleep_for(answer.pace);
    }
}

void FakeDiscord::serve() {
    int connection = 0;
    int fd = -1;
    while (!stopping_) {
        // poll ignores an entry with a negative descriptor, so with no client only the listener is
        // watched; the 20 ms timeout lets the loop recheck stopping_.
        pollfd entries[2] = {{listen_fd_, POLLIN, 0}, {fd, POLLIN, 0}};
        if (::poll(entries, 2, 20) <= 0) continue;
        if (entries[0].revents & POLLIN) {
            int accepted = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted >= 0) {
                timeval timeout{2, 0};  // a half-sent frame must not stall the server for good
                ::setsockopt(accepted, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
                // A new connection replaces the client, and the old descriptor is closed first.
                close_client();
                std::lock_guard lock(mutex_);
                fd = client_fd_ = accepted;
                // Connection numbers start at 1 and tag every frame, so a reconnection can be told
                // apart.
                connection = ++connections_;
                continue;
            }
        }
        // Any revents, hangup included, triggers a read; when the read fails or the frame's opcode
        // is 2, the client is closed.
        if (fd >= 0 && entries[1].revents != 0 && !handle_frame(fd, connection)) {
            close_client();
            fd = -1;
        }
    }
}

bool FakeDiscord::handle_frame(int fd, int connection) {
    unsigned char header[8];
    if (!read_all(fd, reinterpret_cast<char*>(header), sizeof header)) return false;
    std::string payload(u32_le(header + 4), '\0');
    if (!read_all(fd, payload.data(), payload.size())) return false;
    // With exceptions off, a payload that is not JSON parses to a discarded value, which the
    // is_object checks reject.
    ReceivedFrame frame{u32_le(header), payload, nlohmann::json::parse(payload, nullptr, false), connection};

    Answer answer;
    {
        std::lock_guard lock(mutex_);
        frames_.push_back(frame);
        if (frame.opcode == 0) {
            answer = handshake_answer_.value_or(
                Answer{raw_frame(1, R"({"cmd":"DISPATCH","data":{"v":1,"config":{}},"evt":"READY","nonce":null})")});
            handshake_answer_.reset();
        } else if (frame.opcode == 1 && frame.body.is_object() && frame.body.value("cmd", "") == "SET_ACTIVITY") {
            nlohmann::json reply = {{"cmd", "SET_ACTIVITY"},
                                    {"data", frame.body["args"]["activity"]},
                                    {"evt", nullptr},
                                    {"nonce", frame.body["nonce"]}};
            answer = activity_answer_.value_or(Answer{raw_frame(1, reply.dump())});
            activity_answer_.reset();
        }
    }
    // Sent outside the lock, so a slow paced answer does not block the test thread's calls.
    send_answer(fd, answer);
    // A frame with opcode 2 ends the connection once send_answer returns.
    return frame.opcode != 2;
}

}  // namespace quorvel::test
