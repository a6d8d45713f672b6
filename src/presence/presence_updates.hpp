#pragma once
#include "base/error.hpp"

namespace quorvel::presence {

/// Discord shows "Esperando En El Launcher..." since the launcher's start. Hands the activity to
/// the client's worker and returns; never waits on Discord.
Result<> presence_idle();
/// Discord shows "Jugando a '<presence>'" with the profile's images. Returns like `presence_idle`.
Result<> presence_playing();

}  // namespace quorvel::presence
