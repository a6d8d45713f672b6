/*
 * Reads "name:value" fields from a signature's trusted comment and requires its version and
 * platform fields to equal the offered ones. An absent field reads as empty.
 */
#include "update/signed_offer.hpp"

#include <string>

namespace quorvel::update {

std::string_view trusted_field(std::string_view trusted_comment, std::string_view name) {
    constexpr std::string_view blanks = " \t";
    std::size_t at = 0;
    while (at < trusted_comment.size()) {
        at = trusted_comment.find_first_not_of(blanks, at);
        if (at == std::string_view::npos) break;
        std::size_t end = trusted_comment.find_first_of(blanks, at);
        if (end == std::string_view::npos) end = trusted_comment.size();
        std::string_view field = trusted_comment.substr(at, end - at);
        // The name must be followed by ':' and at least one more character. So "version:" alone is
        // skipped, and "versions:1" does not match "version".
        if (field.size() > name.size() && field.starts_with(name) && field[name.size()] == ':')
            return field.substr(name.size() + 1);
        at = end;
    }
    return {};
}

Result<> check_signed_offer(const Signature& signature, std::string_view version, std::string_view manifest_key) {
    if (trusted_field(signature.trusted_comment, "version") != version)
        return fail("the signature does not name version " + std::string(version));
    if (trusted_field(signature.trusted_comment, "platform") != manifest_key)
        return fail("the signature does not name platform " + std::string(manifest_key));
    return {};
}

}  // namespace quorvel::update
