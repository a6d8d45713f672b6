#include "presence/presence_updates.hpp"

namespace quorvel {

Result<> presence_idle() { return {}; }
Result<> presence_playing() { return {}; }

}  // namespace quorvel
