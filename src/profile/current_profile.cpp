#include "profile/current_profile.hpp"

#include "profile/load_order.hpp"

namespace quorvel::profile {

CurrentProfile& current_profile() {
    static CurrentProfile instance;
    return instance;
}

InstallSource current_install_source() {
    // Loads write the slots one at a time, but only in their turn: taking a turn of our own keeps
    // every load out while the three are copied.
    auto turn = profile_load_order().take();
    turn.wait_turn();
    const auto& profile = current_profile();
    return {profile.instance.get(), profile.web.get(), profile.version.get()};
}

}  // namespace quorvel::profile
