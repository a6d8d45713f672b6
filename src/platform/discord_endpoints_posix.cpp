#include <algorithm>
#include <cstdlib>

#include "platform/discord_endpoints.hpp"

namespace quorvel::platform {

// For each base folder, the folder itself and then the Flatpak and Snap subfolders; in each,
// discord-ipc-0 to discord-ipc-9. Bases that are unset or empty are skipped, repeats kept once.
std::vector<std::string> discord_ipc_endpoints() {
    std::vector<std::string> bases;
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') bases.emplace_back(value);
    }
    bases.emplace_back("/tmp");

    static constexpr const char* subfolders[] = {"", "app/com.discordapp.Discord/",
                                                 ".flatpak/com.discordapp.Discord/xdg-run/", "snap.discord/"};
    std::vector<std::string> endpoints;
    std::vector<std::string> seen_bases;
    for (auto base : bases) {
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        if (std::find(seen_bases.begin(), seen_bases.end(), base) != seen_bases.end()) continue;
        seen_bases.push_back(base);
        std::string folder = base == "/" ? base : base + "/";
        for (const char* subfolder : subfolders)
            for (int number = 0; number <= 9; ++number)
                endpoints.push_back(folder + subfolder + "discord-ipc-" + std::to_string(number));
    }
    return endpoints;
}

}  // namespace quorvel::platform
