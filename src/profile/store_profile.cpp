/*
 * Copies a fetched profile into the ten slots of current_profile, one set per slot with nothing
 * grouping them, then prints each member as read back from its slot. Keeping whole loads from
 * mixing is left to the caller; load_profile stores only in its turn.
 */
#include "profile/store_profile.hpp"

#include "profile/current_profile.hpp"
#include "runtime/console.hpp"

namespace quorvel::profile {

void store_profile(const MyData& profile) {
    auto& slots = current_profile();
    slots.color.set(profile.launcher.color);
    slots.instance.set(profile.launcher.instance);
    slots.presence.set(profile.launcher.presence);
    slots.background.set(profile.launcher.background);
    slots.version.set(profile.modpack.version);
    slots.web.set(profile.modpack.web);
    slots.large_image.set(profile.modpack.large_image);
    slots.small_image.set(profile.modpack.small_image);
    slots.mode.set(profile.button.mode);
    slots.text.set(profile.button.text);

    console::out("Launcher Color: " + slots.color.get());
    console::out("Launcher Instance: " + slots.instance.get());
    console::out("Launcher Presence: " + slots.presence.get());
    console::out("Launcher Background: " + slots.background.get());
    console::out("Modpack Version: " + slots.version.get());
    console::out("Modpack Web: " + slots.web.get());
    console::out("Modpack Large Image: " + slots.large_image.get());
    console::out("Modpack Small Image: " + slots.small_image.get());
    // The std::string start makes + a concatenation instead of pointer arithmetic on two literals.
    console::out(std::string("Button Mode: ") + (slots.mode.get() ? "true" : "false"));
    console::out("Button Text: " + slots.text.get());
}

}  // namespace quorvel::profile
