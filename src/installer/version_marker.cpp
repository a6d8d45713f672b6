/*
 * Checks whether the version marker file is on disk, reads it as UTF-8 text, and decides whether
 * the server's version text and the installed one name the same version. A missing or unreadable
 * path counts as absent rather than as a failure. Two versions match when their bytes are equal
 * once Unicode white space is trimmed from both ends of each.
 */
#include "installer/version_marker.hpp"

#include <array>
#include <filesystem>
#include <system_error>

#include "base/utf8.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace quorvel::installer {
namespace {

// The 25 code points with the Unicode White_Space property, UTF-8 encoded.
constexpr std::array<std::string_view, 25> white_space{
    "\x09",         "\x0A",         "\x0B",         "\x0C",         "\x0D",         "\x20",         "\xC2\x85",
    "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
    "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

}  // namespace

bool marker_present(std::string_view marker_path) {
    std::error_code error;
    // The error_code overload reports a missing or unreadable path through `error` instead of
    // throwing.
    auto status = std::filesystem::status(platform::native_path(marker_path), error);
    return !error && std::filesystem::is_regular_file(status);
}

Result<std::string> read_marker(std::string_view marker_path) {
    auto content = platform::read_file(platform::native_path(marker_path));
    if (!content) return content;
    if (!utf8::is_valid(*content)) return fail("stream did not contain valid UTF-8");
    return content;
}

std::string_view trim_white_space(std::string_view text) {
    // Passes repeat until one removes nothing, since a removal can expose another space the
    // earlier loop entries already checked: for " \tv", the first pass removes the space after
    // "\t" was checked, and a second pass removes the "\t".
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (auto space : white_space) {
            if (text.starts_with(space)) text.remove_prefix(space.size()), trimmed = true;
            if (text.ends_with(space)) text.remove_suffix(space.size()), trimmed = true;
        }
    }
    return text;
}

bool same_version(std::string_view server, std::string_view client) {
    // Only the ends are trimmed: inner white space, letter case and Unicode normalization all
    // count, so "1.0 a" and "1.0a" differ.
    return trim_white_space(server) == trim_white_space(client);
}

}  // namespace quorvel::installer
