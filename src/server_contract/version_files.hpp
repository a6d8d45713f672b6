#pragma once
#include <array>
#include <string>
#include <string_view>

// The three files each version of an instance has on the server, under the profile's `web`
// address. The launcher appends their names to `web` as written (no separator added), so the
// makers' tool writes every `web` with its final "/".

namespace quorvel::server_contract {

inline constexpr std::string_view first_install_archive_name = "primermod.zip";
inline constexpr std::string_view update_archive_name = "actualizarmodpack.zip";
inline constexpr std::string_view cleanup_list_name = "files.txt";
inline constexpr std::array<std::string_view, 3> version_files{first_install_archive_name, update_archive_name,
                                                               cleanup_list_name};

std::string first_install_archive(std::string_view web);
std::string update_archive(std::string_view web);
std::string cleanup_list_address(std::string_view web);

}  // namespace quorvel::server_contract
