/*
 * Matches a link address against one regex that is compiled only once.
 */
#include "app/link_rule.hpp"

#include <regex>
#include <string>

namespace quorvel::app {

bool link_opens_externally(std::string_view address) {
    static const std::regex rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
    std::string text(address);
    return std::regex_search(text, rule);
}

}  // namespace quorvel::app
