/*
 * Builds the update dialog's text and cleans the unsigned release notes for it. shown_notes first
 * repairs malformed UTF-8. It then walks the text one sequence at a time, decoding each only to
 * decide whether to keep it, and copies kept sequences byte for byte until max_shown_notes
 * characters.
 */
#include "update/update_prompt.hpp"

#include "base/utf8.hpp"

namespace quorvel::update {
namespace {

// The sequence's length from its first byte; the manifest's JSON reader has checked the UTF-8.
std::size_t sequence_length(unsigned char first) {
    // Judged from the lead byte alone: 0xF0 and above gives 4, 0xE0–0xEF gives 3, and everything
    // else from 0x80 up gives 2.
    if (first < 0x80) return 1;
    if (first >= 0xF0) return 4;
    if (first >= 0xE0) return 3;
    return 2;
}

char32_t decode(std::string_view sequence) {
    auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(sequence[i])); };
    switch (sequence.size()) {
        case 1: return byte(0);
        case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        default:
            return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
}

bool shown(char32_t c) {
    if (c == U'\n' || c == U'\t') return true;
    // Tab and line feed are let through above, so only the other C0 codes are dropped here.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;  // C0 (CR, ESC, BEL …), DEL and C1
    if (c >= 0x202A && c <= 0x202E) return false;            // LRE, RLE, PDF, LRO, RLO
    if (c >= 0x2066 && c <= 0x2069) return false;            // LRI, RLI, FSI, PDI
    return true;
}

}  // namespace

std::string shown_notes(std::string_view notes) {
    const std::string text = utf8::is_valid(notes) ? std::string(notes) : utf8::replace_malformed(notes);
    std::string out;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size();) {
        // Clamped to the bytes left, so a short final sequence cannot read past the end.
        const std::size_t length = std::min(sequence_length(static_cast<unsigned char>(text[at])), text.size() - at);
        const std::string_view sequence = std::string_view(text).substr(at, length);
        at += length;
        if (!shown(decode(sequence))) continue;
        // The ellipsis appears only when one more shown character exists. Exactly 4000 shown
        // characters come back whole, while a 4001st is replaced by "…".
        if (characters == max_shown_notes) {
            out += "…";
            break;
        }
        out += sequence;
        ++characters;
    }
    return out;
}

UpdatePrompt make_update_prompt(std::string_view product_name, std::string_view offered_version,
                                std::string_view current_version, std::string_view notes) {
    std::string product(product_name);
    return {
        .title = "A new version of " + product + " is available! ",
        .message = product + " " + std::string(offered_version) + " is now available -- you have " +
                   std::string(current_version) + ".\n\nWould you like to install it now?\n\nRelease Notes:\n" +
                   shown_notes(notes),
    };
}

}  // namespace quorvel::update
