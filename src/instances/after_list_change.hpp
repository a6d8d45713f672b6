#pragma once
#include "base/error.hpp"

namespace quorvel::instances {

/// What a list command does once the list is settled.
enum class Then { load_profile, finish };

/// Loads the current key's profile when `then` says so; passes a failure on.
Result<> carry_out(Result<Then> then);

}  // namespace quorvel::instances
