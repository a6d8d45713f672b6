/*
 * Picks how an update package runs unattended from its extension, in any case: an .msi through
 * msiexec with the quoted package and /passive, an .exe by itself with "/P"; any other name fails,
 * naming it.
 */
#include "platform/passive_installer.hpp"

#include <algorithm>
#include <cctype>

#include "platform/windows_command_line.hpp"

namespace quorvel::platform {
namespace {

// Only the text's characters are lowered, so `ending` must be given in lower case: "Setup.MSI"
// matches ".msi".
bool ends_with_case_blind(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) return false;
    return std::equal(ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()),
                      [](char wanted, char c) { return std::tolower(static_cast<unsigned char>(c)) == wanted; });
}

}  // namespace

Result<InstallerCommand> passive_installer_command(std::string_view package) {
    if (ends_with_case_blind(package, ".msi"))
        return InstallerCommand{.through_msiexec = true,
                                .parameters = "/i " + quote_windows_argument(package) + " /passive"};
    if (ends_with_case_blind(package, ".exe")) return InstallerCommand{.through_msiexec = false, .parameters = "/P"};
    return fail("the update package is neither an .msi nor an .exe installer: " + std::string(package));
}

}  // namespace quorvel::platform
