/*
 * Walks text one UTF-8 sequence at a time, using the lead byte to decide the allowed range of the
 * second byte. It either checks validity or replaces each malformed part with U+FFFD. append
 * encodes one code point.
 */
#include "base/utf8.hpp"

namespace quorvel::utf8 {
namespace {

struct Sequence {
    std::size_t length;  // of the character, or of the malformed subpart that one U+FFFD replaces
    bool valid;
};

// On failure, the length counts only the bytes already accepted, so the offending byte is read
// again as a new lead. For example, E2 82 41 gives one U+FFFD for E2 82, then "A".
Sequence next_sequence(std::string_view text, std::size_t at) {
    auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {1, true};
    std::size_t needed;
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        if (lead == 0xE0) lower = 0xA0;  // overlong
        if (lead == 0xED) upper = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0) lower = 0x90;  // overlong
        if (lead == 0xF4) upper = 0x8F;  // past U+10FFFF
    } else {
        // Continuation bytes, C0, C1 and F5 to FF can never start a character.
        return {1, false};
    }
    for (std::size_t k = 1; k <= needed; ++k) {
        // A sequence cut off by the end of the text is malformed over the bytes it has.
        if (at + k >= text.size()) return {k, false};
        auto c = static_cast<unsigned char>(text[at + k]);
        if (c < lower || c > upper) return {k, false};
        // Only the second byte has a narrowed range; later bytes take 80 to BF.
        lower = 0x80;
        upper = 0xBF;
    }
    return {needed + 1, true};
}

}  // namespace

bool is_valid(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        auto sequence = next_sequence(text, at);
        if (!sequence.valid) return false;
        at += sequence.length;
    }
    return true;
}

std::string replace_malformed(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        auto sequence = next_sequence(text, at);
        if (sequence.valid)
            out.append(text.substr(at, sequence.length));
        else
            append(out, 0xFFFD);
        at += sequence.length;
    }
    return out;
}

// U+FFFD takes the three-byte form EF BF BD.
void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace quorvel::utf8
