#pragma once
#include <string>

#include "runtime/slot.hpp"

namespace quorvel::profile {

/// The last good profile, one slot per member, each behind its own lock. Created on first use with
/// empty texts and `mode` true; only `store_profile` writes them.
struct CurrentProfile {
    Slot<std::string> color;
    Slot<std::string> instance;
    Slot<std::string> presence;
    Slot<std::string> background;
    Slot<std::string> version;
    Slot<std::string> web;
    Slot<std::string> large_image;
    Slot<std::string> small_image;
    Slot<bool> mode{true};
    Slot<std::string> text;
};

CurrentProfile& current_profile();

/// What an install works from: `instance`, `web` and `version` of one stored profile.
struct InstallSource {
    std::string instance;
    std::string web;
    std::string version;
};

/// Copies the three together, between the apply phases of profile loads, so that they never mix
/// two profiles. Waits for the loads that started earlier to apply (their fetches included).
InstallSource current_install_source();

}  // namespace quorvel::profile
