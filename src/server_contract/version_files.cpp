/*
 * Builds each of a version's three file addresses by appending a fixed name to the profile's web
 * address as written.
 */
#include "server_contract/version_files.hpp"

namespace quorvel::server_contract {
namespace {

std::string joined(std::string_view web, std::string_view name) {
    std::string text(web);
    text += name;
    return text;
}

}  // namespace

std::string first_install_archive(std::string_view web) { return joined(web, first_install_archive_name); }
std::string update_archive(std::string_view web) { return joined(web, update_archive_name); }
std::string cleanup_list_address(std::string_view web) { return joined(web, cleanup_list_name); }

}  // namespace quorvel::server_contract
