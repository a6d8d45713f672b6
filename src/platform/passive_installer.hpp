#pragma once
#include <string>
#include <string_view>

#include "base/error.hpp"

// How a Windows installer package of the launcher runs unattended, showing only its progress.

namespace quorvel::platform {

struct InstallerCommand {
    bool through_msiexec = false;  ///< run the system's msiexec.exe; otherwise the package itself
    std::string parameters;        ///< the command line after the program's name
};

/// By the package's type (its extension, in any case): an ".msi" is installed by msiexec with
/// `/i "<package>" /passive`; an ".exe" (an NSIS installer) runs itself with "/P". Any other
/// file fails, naming it.
Result<InstallerCommand> passive_installer_command(std::string_view package);

}  // namespace quorvel::platform
