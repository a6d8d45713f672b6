#pragma once
#include <string_view>

namespace quorvel::server_contract {

/// The containment rule for names from an archive, the clean-up list or the profile's
/// `instance`: true when `relative`, joined to a folder, could lead outside it: an absolute path,
/// a drive or root prefix, or a ".." component, with "/" and "\" both taken as separators; or a
/// NUL byte, where the system would cut the name short.
bool leaves_folder(std::string_view relative);

}  // namespace quorvel::server_contract
