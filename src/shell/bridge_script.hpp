#pragma once

namespace quorvel::shell {

/// The page's side of the bridge, run at document start before the page's own script: defines
/// `window.quorvel` (invoke, listen, window requests) and the drag region.
extern const char* const bridge_script;

/// The name of the script message handler the bridge script posts to.
inline constexpr const char* bridge_handler_name = "quorvel";

}  // namespace quorvel::shell
