#pragma once
#include <string>
#include <vector>

#include "site_plan.hpp"

// What a build allows but a maker should know: each is a sentence naming what players would meet.

namespace quorvel::site {

/// Files a player keeps when a key pinned to an older version shares its instance folder with a
/// newer one: after playing the newer version, the older one's update removes only what it lists
/// and lays only what changed before it, so the newer version's other files stay, labelled with
/// the older version.
struct MoveBack {
    std::string key;
    std::string version;
    std::vector<std::string> left_behind;  // files a newer version has and the older one lacks
    std::vector<std::string> kept_newer;   // files both have whose newer content stays
};
std::vector<MoveBack> move_backs(const InstancePlan& plan);

/// Every warning of a planned site, one sentence each.
std::vector<std::string> site_warnings(const std::vector<InstancePlan>& plans);

}  // namespace quorvel::site
