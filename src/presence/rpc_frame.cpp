/*
 * Builds and reads the 8-byte header of Discord IPC frames, writing and reading each u32 byte by
 * byte in little-endian order whatever the host's byte order.
 */
#include "presence/rpc_frame.hpp"

namespace quorvel::presence {
namespace {

void append_u32_le(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t read_u32_le(const char* bytes) {
    std::uint32_t value = 0;
    // Reads from the highest byte down: bytes 01 00 00 00 give 1.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

}  // namespace

std::string encode_frame(Opcode opcode, std::string_view payload) {
    std::string frame;
    frame.reserve(frame_header_size + payload.size());
    append_u32_le(frame, static_cast<std::uint32_t>(opcode));
    append_u32_le(frame, static_cast<std::uint32_t>(payload.size()));
    frame.append(payload);
    return frame;
}

Result<FrameHeader> decode_frame_header(const std::array<char, frame_header_size>& bytes) {
    std::uint32_t opcode = read_u32_le(bytes.data());
    std::uint32_t length = read_u32_le(bytes.data() + 4);
    // Opcodes run without gaps from 0 to pong, so anything above pong is unknown and the cast
    // below always yields a declared Opcode.
    if (opcode > static_cast<std::uint32_t>(Opcode::pong))
        return fail("Discord envió un código de trama desconocido: " + std::to_string(opcode));
    // Refusing here keeps read_frame from allocating a payload buffer whose size the peer chose,
    // up to nearly 4 GiB.
    if (length > max_frame_payload)
        return fail("Discord envió una trama demasiado larga: " + std::to_string(length) + " bytes");
    return FrameHeader{static_cast<Opcode>(opcode), length};
}

}  // namespace quorvel::presence
