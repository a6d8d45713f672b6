#pragma once
#include <string>
#include <vector>

namespace quorvel::platform {

/// Where Discord's local IPC endpoints may be, in the order they are tried. Read from the
/// environment when called; a missing endpoint is simply one that does not connect.
std::vector<std::string> discord_ipc_endpoints();

}  // namespace quorvel::platform
