#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The clean-up list (files.txt): the files an update removes, one relative path a line.

namespace quorvel::server_contract {

/// The launcher reads exactly this many lines; a shorter list removes nothing.
inline constexpr std::size_t cleanup_list_lines = 5;
/// Fills a written list's unused lines: a file name no version may hold, so its removal finds
/// nothing (never empty: an empty line names the instance folder itself).
inline constexpr std::string_view cleanup_padding = "quorvel-sin-archivo";

/// The list's lines: split at "\n", a "\r" right before it dropped; a last line without "\n"
/// counts, a final "\n" starts no further line.
std::vector<std::string_view> split_list_lines(std::string_view text);

/// The list naming `removed` (at most five paths, "/" between folders), padded to five lines,
/// each ended by a line feed.
std::string cleanup_list_text(const std::vector<std::string>& removed);

}  // namespace quorvel::server_contract
