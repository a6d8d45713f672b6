#include "presence/presence_updates.hpp"

#include "presence/presence_client.hpp"
#include "profile/current_profile.hpp"
#include "runtime/start_time.hpp"

namespace quorvel::presence {

Result<> presence_idle() {
    auto& client = presence_client();
    client.enable();
    // small_image stays locked until the client has taken the activity; it only records it, so
    // a profile store never waits on Discord.
    auto small_image = profile::current_profile().small_image.hold();
    return client.set_activity({
        .state = "Esperando En El Launcher...",
        .start = launcher_start_time(),
        .large_image = small_image.value(),
        .small_image = std::nullopt,
    });
}

Result<> presence_playing() {
    auto& client = presence_client();
    client.enable();
    std::string state;
    {
        auto presence = profile::current_profile().presence.hold();
        state = "Jugando a '" + presence.value() + "'";
    }
    // large_image, then small_image: the one order every holder of both uses.
    auto large_image = profile::current_profile().large_image.hold();
    auto small_image = profile::current_profile().small_image.hold();
    return client.set_activity({
        .state = std::move(state),
        .start = launcher_start_time(),
        .large_image = large_image.value(),
        .small_image = small_image.value(),
    });
}

}  // namespace quorvel::presence
