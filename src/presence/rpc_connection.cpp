#include "presence/rpc_connection.hpp"

#include <array>

#include "presence/rpc_frame.hpp"
#include "presence/rpc_messages.hpp"

namespace quorvel::presence {
namespace {

// Events that Discord interleaves before the awaited one; a peer that never sends it is broken.
constexpr int max_frames_while_waiting = 32;

}  // namespace

Result<RpcConnection> RpcConnection::open(const std::string& endpoint, const std::string& client_id,
                                          std::chrono::milliseconds timeout) {
    auto socket = platform::IpcSocket::connect(endpoint, timeout);
    if (!socket) return std::unexpected(socket.error());
    RpcConnection connection(std::move(*socket));
    if (auto sent = connection.socket_.write_all(encode_frame(Opcode::handshake, handshake_message(client_id))); !sent)
        return std::unexpected(sent.error());
    for (int i = 0; i < max_frames_while_waiting; ++i) {
        auto message = connection.next_message();
        if (!message) return std::unexpected(message.error());
        if (is_ready_event(*message)) return connection;
    }
    return fail("Discord no confirmó la conexión");
}

Result<RpcConnection::Answer> RpcConnection::send_activity(const Activity& activity) {
    std::string nonce = next_nonce();
    auto frame = encode_frame(Opcode::frame, set_activity_message(platform::current_process_id(), activity, nonce));
    if (auto sent = socket_.write_all(frame); !sent) return std::unexpected(sent.error());
    for (int i = 0; i < max_frames_while_waiting; ++i) {
        auto message = next_message();
        if (!message) return std::unexpected(message.error());
        if (message_nonce(*message) == nonce) return error_answer(*message);
    }
    return fail("Discord no respondió a la actividad");
}

Result<> RpcConnection::service_incoming() {
    while (socket_.readable(std::chrono::milliseconds(0))) {
        if (auto frame = read_frame(); !frame) return std::unexpected(frame.error());
    }
    return {};
}

Result<nlohmann::json> RpcConnection::next_message() {
    for (;;) {
        auto frame = read_frame();
        if (!frame) return std::unexpected(frame.error());
        if (*frame) return std::move(**frame);
    }
}

Result<std::optional<nlohmann::json>> RpcConnection::read_frame() {
    std::array<char, frame_header_size> header_bytes{};
    if (auto read = socket_.read_exact(header_bytes); !read) return std::unexpected(read.error());
    auto header = decode_frame_header(header_bytes);
    if (!header) return std::unexpected(header.error());
    std::string payload(header->length, '\0');
    if (auto read = socket_.read_exact(payload); !read) return std::unexpected(read.error());
    auto message = parse_message(payload);
    if (!message) return std::unexpected(message.error());

    switch (header->opcode) {
        case Opcode::frame:
            return std::optional(std::move(*message));
        case Opcode::ping:
            if (auto sent = socket_.write_all(encode_frame(Opcode::pong, payload)); !sent)
                return std::unexpected(sent.error());
            return std::nullopt;
        case Opcode::pong:
            return std::nullopt;
        case Opcode::close:
            return fail(close_reason(*message));
        case Opcode::handshake:
            break;
    }
    return fail("Discord envió un saludo inesperado");
}

}  // namespace quorvel::presence
