#include "platform/discord_endpoints.hpp"

namespace quorvel::platform {

// Discord's pipes, in the order its own clients try them.
std::vector<std::string> discord_ipc_endpoints() {
    std::vector<std::string> endpoints;
    for (int number = 0; number <= 9; ++number)
        endpoints.push_back("\\\\?\\pipe\\discord-ipc-" + std::to_string(number));
    return endpoints;
}

}  // namespace quorvel::platform
