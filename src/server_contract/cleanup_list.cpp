/*
 * Splits a clean-up list into lines, and writes one with exactly cleanup_list_lines lines: paths
 * first, then padding.
 */
#include "server_contract/cleanup_list.hpp"

namespace quorvel::server_contract {

std::vector<std::string_view> split_list_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        // Only a line ended by "\n" loses its "\r": a final "a\r" with no line feed keeps it.
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string cleanup_list_text(const std::vector<std::string>& removed) {
    std::string text;
    // Paths past the fifth are dropped; with two paths, lines three to five hold the padding.
    for (std::size_t i = 0; i < cleanup_list_lines; ++i)
        text.append(i < removed.size() ? std::string_view(removed[i]) : cleanup_padding).append("\n");
    return text;
}

}  // namespace quorvel::server_contract
