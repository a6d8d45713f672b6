/*
 * Acts as Discord's end of a named pipe on Windows for tests. A server thread runs serve(), which
 * keeps one overlapped instance waiting for a client. When that instance connects, it becomes the
 * client and a fresh instance takes its place. Each complete frame the client sends is parsed by
 * handle_frame, recorded in frames_ and answered. Test threads set one-shot answers, read frames,
 * write to the client or disconnect it, all under mutex_, which guards client_, listening_, the
 * answers and frames_. The destructor sets stopping_ and joins the thread, which closes every
 * handle itself.
 */
#include "support/fake_discord_pipe.hpp"

#include <windows.h>

#include <filesystem>
#include <random>
#include <stdexcept>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// A half-sent frame or a client that stopped reading must not stall the server for good.
constexpr DWORD transfer_limit_ms = 2000;

std::wstring wide(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// One overlapped read or write on a server instance, given up after the limit. False when the
// client went away, the limit passed, or fewer bytes moved than asked.
template <class Start>
bool transfer(HANDLE pipe, DWORD size, Start start) {
    // A manual-reset event that the system signals when the overlapped operation completes; one is
    // made per call and closed before returning.
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED operation{};
    operation.hEvent = event;
    DWORD moved = 0;
    // start issues the ReadFile or WriteFile: TRUE means it finished at once, FALSE with
    // ERROR_IO_PENDING means it is still in flight, and any other error fails the transfer.
    bool done = start(&operation) != FALSE;
    if (!done && ::GetLastError() == ERROR_IO_PENDING) {
        // On timeout the operation is cancelled, but it must still be waited for below, because
        // the system may write to `operation` and `moved` until it ends; a cancelled operation
        // then reports failure.
        if (::WaitForSingleObject(event, transfer_limit_ms) != WAIT_OBJECT_0) ::CancelIoEx(pipe, &operation);
        done = true;
    }
    // With its last argument TRUE, GetOverlappedResult waits for completion, so `operation` is
    // never in use once this returns. Example: 8 bytes asked for and 3 moved gives false.
    done = done && ::GetOverlappedResult(pipe, &operation, &moved, TRUE) && moved == size;
    ::CloseHandle(event);
    return done;
}

bool read_all(HANDLE pipe, char* into, std::size_t size) {
    while (size > 0) {
        DWORD got = 0;
        // Caps each read at 1 MiB, which keeps the DWORD cast in range for any size.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
        // Counts the bytes already buffered; a failed peek means the client is gone.
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &got, nullptr)) return false;
        // Read what has come, or wait for one byte: a read never waits for bytes never sent.
        const DWORD want = got == 0 ? 1 : std::min(got, piece);
        // Example: 8 header bytes wanted and 3 buffered: this reads 3, then peeks again for the
        // other 5.
        if (!transfer(pipe, want, [&](OVERLAPPED* o) { return ::ReadFile(pipe, into, want, nullptr, o); }))
            return false;
        into += want;
        size -= want;
    }
    return true;
}

bool write_all(HANDLE pipe, const std::string& bytes) {
    // An empty write succeeds without touching the pipe, so an answer with no bytes sends nothing.
    if (bytes.empty()) return true;
    const DWORD size = static_cast<DWORD>(bytes.size());
    return transfer(pipe, size, [&](OVERLAPPED* o) { return ::WriteFile(pipe, bytes.data(), size, nullptr, o); });
}

// Little-endian: bytes 05 01 00 00 give 5 + 256 = 261. The last byte is widened first, so shifting
// it by 24 cannot overflow a signed int.
std::uint32_t u32_le(const unsigned char* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// A new instance of the pipe, waiting for its client; `connected` is signalled when one comes.
HANDLE listen_on(const std::wstring& name, HANDLE connected, OVERLAPPED& connecting) {
    // Unlimited instances let a new one wait while another still serves a client; byte mode with
    // 64 KiB buffers each way.
    HANDLE pipe = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 1 << 16,
                                     1 << 16, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create the pipe");
    connecting = OVERLAPPED{};
    connecting.hEvent = connected;
    ::ResetEvent(connected);
    // A client that opened the instance before ConnectNamedPipe ran makes the call fail with
    // ERROR_PIPE_CONNECTED, and no completion is signalled, so the event is set by hand.
    if (!::ConnectNamedPipe(pipe, &connecting) && ::GetLastError() == ERROR_PIPE_CONNECTED) ::SetEvent(connected);
    return pipe;
}

}  // namespace

// The process id and a random number keep names apart across processes and servers.
std::string unique_discord_pipe(int number) {
    std::random_device random;
    return "\\\\?\\pipe\\quorvel-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(random()) +
           "-discord-ipc-" + std::to_string(number);
}

FakeDiscordPipe::FakeDiscordPipe(std::string pipe_name) : name_(wide(pipe_name)) {
    // The server makes its instances under the local pipe prefix; clients may open either form.
    if (name_.starts_with(L"\\\\?\\")) name_[2] = L'.';
    thread_ = std::thread([this] { serve(); });
    // The first instance exists before the constructor returns.
    for (;; std::this_thread::sleep_for(1ms)) {
        std::lock_guard lock(mutex_);
        if (listening_ != nullptr) break;
        if (stopping_) {
            thread_.join();
            throw std::runtime_error("cannot listen on the pipe");
        }
    }
}

FakeDiscordPipe::~FakeDiscordPipe() {
    stopping_ = true;
    thread_.join();
}

void FakeDiscordPipe::answer_next_handshake_with(std::string raw, std::chrono::milliseconds pace) {
    std::lock_guard lock(mutex_);
    handshake_answer_ = Answer{std::move(raw), pace};
}

void FakeDiscordPipe::answer_next_activity_with(std::string raw, std::chrono::milliseconds pace) {
    std::lock_guard lock(mutex_);
    activity_answer_ = Answer{std::move(raw), pace};
}

void FakeDiscordPipe::send_to_client(const std::string& raw) {
    std::lock_guard lock(mutex_);
    // Holding the lock keeps close_client on the serving thread from closing the handle mid-write;
    // the write's result is ignored.
    if (client_ != nullptr) write_all(client_, raw);
}

void FakeDiscordPipe::drop_client() {
    std::lock_guard lock(mutex_);
    // The serving thread sees the broken instance and closes it itself.
    if (client_ != nullptr) ::DisconnectNamedPipe(client_);
}

std::vector<ReceivedFrame> FakeDiscordPipe::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::vector<ReceivedFrame> FakeDiscordPipe::wait_for_frames(
    std::size_t count, const std::function<bool(const ReceivedFrame&)>& match) const {
    // Rescans a fresh snapshot every 10 ms for up to 20 seconds; on timeout the caller gets
    // whatever matched, so it should check the count.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    std::vector<ReceivedFrame> matching;
    for (;;) {
        matching.clear();
        for (auto& frame : frames())
            if (match(frame)) matching.push_back(frame);
        if (matching.size() >= count || std::chrono::steady_clock::now() > deadline) return matching;
        std::this_thread::sleep_for(10ms);
    }
}

std::vector<nlohmann::json> FakeDiscordPipe::wait_for_activities(std::size_t count) const {
    std::vector<nlohmann::json> activities;
    auto frames = wait_for_frames(count, [](const ReceivedFrame& frame) {
        return frame.opcode == 1 && frame.body.is_object() && frame.body.value("cmd", "") == "SET_ACTIVITY";
    });
    for (auto& frame : frames) activities.push_back(frame.body["args"]["activity"]);
    return activities;
}

void FakeDiscordPipe::send_answer(void* pipe, const Answer& answer) {
    // A zero pace sends the whole answer in one write.
    if (answer.pace == std::chrono::milliseconds::zero()) {
        write_all(pipe, answer.raw);
        return;
    }
    // Each byte is its own write followed by a sleep; a failed write (client gone or 2 s limit
    // passed) or stopping_ ends the trickle.
    for (char byte : answer.raw) {
        if (stopping_ || !write_all(pipe, std::string(1, byte))) return;
        std::this_thread::sleep_for(answer.pace);
    }
}

void FakeDiscordPipe::serve() {
    HANDLE connected = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED connecting{};
    HANDLE listening = INVALID_HANDLE_VALUE;
    try {
        listening = listen_on(name_, connected, connecting);
    } catch (const std::exception&) {
        // Setting stopping_ without publishing listening_ tells the constructor that listening
        // failed.
        stopping_ = true;
        ::CloseHandle(connected);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        listening_ = listening;
    }
    HANDLE client = nullptr;
    int connection = 0;
    // Clears both the local handle and the shared client_ under the lock, so send_to_client and
    // drop_client never use a closed handle.
    auto close_client = [&] {
        std::lock_guard lock(mutex_);
        if (client != nullptr) ::CloseHandle(client);
        client = client_ = nullptr;
    };
    while (!stopping_) {
        // A zero timeout only tests the event, so the current client keeps being served between
        // connections.
        if (::WaitForSingleObject(connected, 0) == WAIT_OBJECT_0) {
            // The waiting instance has its client, which replaces the old one; a new instance waits.
            close_client();
            {
                std::lock_guard lock(mutex_);
                client = client_ = listening;
                connection = ++connections_;
            }
            listening = listen_on(name_, connected, connecting);
            std::lock_guard lock(mutex_);
            listening_ = listening;
            continue;
        }
        DWORD available = 0;
        if (client != nullptr) {
            if (!::PeekNamedPipe(client, nullptr, 0, nullptr, &available, nullptr)) {
                close_client();
            } else if (available > 0 && !handle_frame(client, connection)) {
                close_client();
            }
        }
        if (available == 0) std::this_thread::sleep_for(5ms);
    }
    close_client();
    ::CancelIoEx(listening, &connecting);
    DWORD ignored = 0;
    ::GetOverlappedResult(listening, &connecting, &ignored, TRUE);
    ::CloseHandle(listening);
    ::CloseHandle(connected);
}

bool FakeDiscordPipe::handle_frame(void* pipe, int connection) {
    unsigned char header[8];
    // The header is 8 bytes, opcode then payload length. Example: 01 00 00 00 0A 00 00 00 is
    // opcode 1 with a 10-byte payload.
    if (!read_all(pipe, reinterpret_cast<char*>(header), sizeof header)) return false;
    std::string payload(u32_le(header + 4), '\0');
    if (!read_all(pipe, payload.data(), payload.size())) return false;
    // Parsing without exceptions leaves a non-JSON payload as a discarded value, for which
    // is_object() is false.
    ReceivedFrame frame{u32_le(header), payload, nlohmann::json::parse(payload, nullptr, false), connection};

    Answer answer;
    {
        std::lock_guard lock(mutex_);
        frames_.push_back(frame);
        if (frame.opcode == 0) {
            // A handshake takes the one-shot override if one is set, else READY; the reset limits
            // the override to one handshake.
            answer = handshake_answer_.value_or(
                Answer{raw_frame(1, R"({"cmd":"DISPATCH","data":{"v":1,"config":{}},"evt":"READY","nonce":null})")});
            handshake_answer_.reset();
        } else if (frame.opcode == 1 && frame.body.is_object() && frame.body.value("cmd", "") == "SET_ACTIVITY") {
            // The default reply echoes the activity as data, along with the command's nonce.
            nlohmann::json reply = {{"cmd", "SET_ACTIVITY"},
                                    {"data", frame.body["args"]["activity"]},
                                    {"evt", nullptr},
                                    {"nonce", frame.body["nonce"]}};
            answer = activity_answer_.value_or(Answer{raw_frame(1, reply.dump())});
            activity_answer_.reset();
        }
    }
    // Sent outside the lock, so a paced answer does not block test threads reading frames.
    send_answer(pipe, answer);
    return frame.opcode != 2;
}

}  // namespace quorvel::test
