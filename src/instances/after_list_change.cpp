/*
 * Ends a list command: a failure passes on, `finish` stops, and otherwise `profile::load_profile`
 * runs.
 */
#include "instances/after_list_change.hpp"

#include "profile/load_profile.hpp"

namespace quorvel::instances {

Result<> carry_out(Result<Then> then) {
    if (!then) return std::unexpected(then.error());
    if (*then == Then::finish) return {};
    return profile::load_profile();
}

}  // namespace quorvel::instances
