#pragma once
#include <string_view>

#include "base/error.hpp"

namespace quorvel::server_contract {

/// Whether the profile's `instance` value may name an instance folder: it must stay inside the
/// install root (the containment rule), hold no NUL byte, and name a folder of its own below the
/// root rather than the root that every instance shares ("", ".", "./", " . " and the like).
/// Fails with the text the player is shown. Launcher and makers' tool check names with this rule.
Result<> check_instance_name(std::string_view instance);

}  // namespace quorvel::server_contract
