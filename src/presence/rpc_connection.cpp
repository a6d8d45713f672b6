/*
 * Runs the Discord IPC protocol over one socket. Opening connects, checks that the peer runs as
 * the current user, sends the handshake frame and reads frames until READY. Sending an activity
 * writes a SET_ACTIVITY frame with a fresh nonce and reads until the reply carrying that nonce.
 * Every read goes through read_frame, which answers pings with pongs, skips pongs, and turns a
 * close frame or a handshake from the peer into a failure; await_message and service_incoming both
 * stop at the same frame cap.
 */
#include "presence/rpc_connection.hpp"

#include <array>

#include "platform/process.hpp"
#include "presence/rpc_frame.hpp"
#include "presence/rpc_messages.hpp"

namespace quorvel::presence {
namespace {

// Frames of any kind (events, pings, pongs) that one exchange reads at most; a peer that needs
// more is broken, or is keeping us busy on purpose.
constexpr int max_frames_per_exchange = 32;

}  // namespace

Result<RpcConnection> RpcConnection::open(const std::string& endpoint, const std::string& client_id,
                                          std::chrono::milliseconds timeout) {
    // One deadline covers connect, handshake and READY together, so a 3000 ms timeout bounds the
    // whole open, not each step.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto socket = platform::IpcSocket::connect(endpoint, deadline);
    if (!socket) return std::unexpected(socket.error());
    // Checked before anything is written, so the client id never reaches another user's socket.
    if (!socket->peer_is_current_user()) return fail("El socket " + endpoint + " pertenece a otro usuario");
    RpcConnection connection(std::move(*socket), timeout);
    if (auto sent =
            connection.socket_.write_all(encode_frame(Opcode::handshake, handshake_message(client_id)), deadline);
        !sent)
        return std::unexpected(sent.error());
    // Events that arrive before READY are read and dropped, up to the frame cap.
    auto ready = connection.await_message(is_ready_event, deadline, "Discord no confirmó la conexión");
    if (!ready) return std::unexpected(ready.error());
    return connection;
}

Result<RpcConnection::Answer> RpcConnection::send_activity(const Activity& activity) {
    const auto deadline = next_deadline();
    std::string nonce = next_nonce();
    auto frame = encode_frame(Opcode::frame, set_activity_message(platform::current_process_id(), activity, nonce));
    if (auto sent = socket_.write_all(frame, deadline); !sent) return std::unexpected(sent.error());
    auto answer = await_message([&](const nlohmann::json& message) { return message_nonce(message) == nonce; },
                                deadline, "Discord no respondió a la actividad");
    if (!answer) return std::unexpected(answer.error());
    // Only transport or protocol trouble is an error here; any reply, an ERROR event included,
    // succeeds with the rejection text or with nothing.
    return error_answer(*answer);
}

Result<> RpcConnection::service_incoming() {
    const auto deadline = next_deadline();
    // What is left after the cap waits for the next check.
    for (int i = 0; i < max_frames_per_exchange && socket_.readable(std::chrono::milliseconds(0)); ++i) {
        if (auto frame = read_frame(deadline); !frame) return std::unexpected(frame.error());
    }
    return {};
}

Result<nlohmann::json> RpcConnection::await_message(const std::function<bool(const nlohmann::json&)>& wanted,
                                                    Deadline deadline, const char* gave_up) {
    for (int i = 0; i < max_frames_per_exchange; ++i) {
        auto frame = read_frame(deadline);
        if (!frame) return std::unexpected(frame.error());
        // A ping or pong yields an empty optional and still counts toward the cap, so 32 pings
        // without the wanted message fail with gave_up.
        if (*frame && wanted(**frame)) return std::move(**frame);
    }
    return fail(gave_up);
}

Result<std::optional<nlohmann::json>> RpcConnection::read_frame(Deadline deadline) {
    std::array<char, frame_header_size> header_bytes{};
    if (auto read = socket_.read_exact(header_bytes, deadline); !read) return std::unexpected(read.error());
    auto header = decode_frame_header(header_bytes);
    if (!header) return std::unexpected(header.error());
    std::string payload(header->length, '\0');
    if (auto read = socket_.read_exact(payload, deadline); !read) return std::unexpected(read.error());
    auto message = parse_message(payload);
    if (!message) return std::unexpected(message.error());

    switch (header->opcode) {
        case Opcode::frame: return std::optional(std::move(*message));
        case Opcode::ping:
            // The pong carries the ping's payload back unchanged.
            if (auto sent = socket_.write_all(encode_frame(Opcode::pong, payload), deadline); !sent)
                return std::unexpected(sent.error());
            return std::nullopt;
        case Opcode::pong: return std::nullopt;
        case Opcode::close: return fail(close_reason(*message));
        // decode_frame_header has already refused other opcodes, so a handshake is the only case
        // left, and it falls through to the failure below.
        case Opcode::handshake: break;
    }
    return fail("Discord envió un saludo inesperado");
}

}  // namespace quorvel::presence
