#include <windows.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <thread>
#include <utility>

#include "platform/ipc_socket.hpp"
#include "platform/windows_text.hpp"

namespace quorvel::platform {
namespace {

using namespace std::chrono_literals;

HANDLE pipe_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Whole milliseconds left before `deadline`, rounded up so a wait never ends just short of it.
DWORD milliseconds_left(IpcSocket::Deadline deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<DWORD>(std::clamp<decltype(left)>(left, 0, std::numeric_limits<DWORD>::max() - 1));
}

bool peer_has_gone(DWORD error) {
    return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_NO_DATA;
}

using OwnedHandle = std::unique_ptr<void, decltype(&::CloseHandle)>;

// Runs one overlapped read or write to its end, or until the deadline, when it is cancelled so
// that the buffer is no longer the system's once this returns. Gives the bytes moved.
template <class Start>
Result<DWORD> overlapped_transfer(HANDLE pipe, IpcSocket::Deadline deadline, const char* failed, Start start) {
    OwnedHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr), &::CloseHandle);
    if (!event) return fail(failed + windows_error_text(::GetLastError()));
    OVERLAPPED operation{};
    operation.hEvent = event.get();
    if (!start(&operation)) {
        const DWORD error = ::GetLastError();
        if (peer_has_gone(error)) return fail("Discord cerró la conexión");
        if (error != ERROR_IO_PENDING) return fail(failed + windows_error_text(error));
        if (::WaitForSingleObject(event.get(), milliseconds_left(deadline)) != WAIT_OBJECT_0) {
            ::CancelIoEx(pipe, &operation);
            DWORD moved = 0;
            // It may have completed just before the cancel; then its bytes count.
            if (::GetOverlappedResult(pipe, &operation, &moved, TRUE)) return moved;
            return fail("Discord no respondió a tiempo");
        }
    }
    DWORD moved = 0;
    if (!::GetOverlappedResult(pipe, &operation, &moved, TRUE)) {
        const DWORD error = ::GetLastError();
        if (peer_has_gone(error)) return fail("Discord cerró la conexión");
        return fail(failed + windows_error_text(error));
    }
    return moved;
}

// The user a token belongs to, as the bytes of its TOKEN_USER record.
std::vector<unsigned char> token_user(HANDLE token) {
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size)) return {};
    return user;
}

std::vector<unsigned char> user_of_process(HANDLE process) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    OwnedHandle owned(token, &::CloseHandle);
    return token_user(token);
}

}  // namespace

Result<IpcSocket> IpcSocket::connect(const std::string& endpoint, Deadline deadline) {
    const std::wstring name = wide_text(endpoint);
    for (;;) {
        // Overlapped, so that every read and write can be given up at its deadline. The pipe's
        // server may identify us but never act as us.
        HANDLE pipe = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) return IpcSocket(reinterpret_cast<std::intptr_t>(pipe));
        const DWORD error = ::GetLastError();
        // Every instance of the pipe is taken: another comes free soon, or the deadline passes.
        if (error != ERROR_PIPE_BUSY)
            return fail("No se pudo conectar a " + endpoint + ": " + windows_error_text(error));
        if (milliseconds_left(deadline) == 0) return fail("Discord no respondió a tiempo");
        std::this_thread::sleep_for(
            std::min<std::chrono::milliseconds>(10ms, std::chrono::milliseconds(milliseconds_left(deadline))));
    }
}

IpcSocket::IpcSocket(IpcSocket&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

IpcSocket& IpcSocket::operator=(IpcSocket&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

IpcSocket::~IpcSocket() { close(); }

void IpcSocket::close() {
    if (handle_ != -1) ::CloseHandle(pipe_of(std::exchange(handle_, -1)));
}

Result<> IpcSocket::write_all(std::string_view bytes, Deadline deadline) {
    if (handle_ == -1) return fail("Socket cerrado");
    HANDLE pipe = pipe_of(handle_);
    while (!bytes.empty()) {
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        auto written =
            overlapped_transfer(pipe, deadline, "Error al escribir en Discord: ", [&](OVERLAPPED* operation) {
                return ::WriteFile(pipe, bytes.data(), size, nullptr, operation);
            });
        if (!written) return std::unexpected(written.error());
        bytes.remove_prefix(*written);
        if (!bytes.empty() && milliseconds_left(deadline) == 0) return fail("Discord no respondió a tiempo");
    }
    return {};
}

Result<> IpcSocket::read_exact(std::span<char> into, Deadline deadline) {
    if (handle_ == -1) return fail("Socket cerrado");
    HANDLE pipe = pipe_of(handle_);
    while (!into.empty()) {
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(into.size(), 1 << 20));
        auto got = overlapped_transfer(pipe, deadline, "Error al leer de Discord: ", [&](OVERLAPPED* operation) {
            return ::ReadFile(pipe, into.data(), size, nullptr, operation);
        });
        if (!got) return std::unexpected(got.error());
        into = into.subspan(*got);
        // Empty messages move nothing; a peer sending only those still meets the deadline.
        if (!into.empty() && milliseconds_left(deadline) == 0) return fail("Discord no respondió a tiempo");
    }
    return {};
}

bool IpcSocket::readable(std::chrono::milliseconds wait) {
    if (handle_ == -1) return false;
    // A pipe cannot be waited on for data without reading it, so it is looked at in short steps.
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        DWORD available = 0;
        // A failure here is a closed or broken pipe, which the next read reports.
        if (!::PeekNamedPipe(pipe_of(handle_), nullptr, 0, nullptr, &available, nullptr) || available > 0) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(5ms, until - now));
    }
}

bool IpcSocket::peer_is_current_user() const {
    if (handle_ == -1) return false;
    // The process that created the pipe's instance, as the system records it; the server cannot lie.
    ULONG server_id = 0;
    if (!::GetNamedPipeServerProcessId(pipe_of(handle_), &server_id)) return false;
    HANDLE server = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, server_id);
    if (server == nullptr) return false;
    OwnedHandle owned(server, &::CloseHandle);
    const auto theirs = user_of_process(server);
    const auto ours = user_of_process(::GetCurrentProcess());
    if (theirs.empty() || ours.empty()) return false;
    return ::EqualSid(reinterpret_cast<const TOKEN_USER*>(theirs.data())->User.Sid,
                      reinterpret_cast<const TOKEN_USER*>(ours.data())->User.Sid) != 0;
}

}  // namespace quorvel::platform
