#pragma once
#include "app/error.hpp"

namespace quorvel {

/// Discord shows "Esperando En El Launcher..." since the launcher's start. Synchronous.
Result<> presence_idle();
/// Discord shows "Jugando a '<presence>'" with the profile's images. Synchronous.
Result<> presence_playing();

}  // namespace quorvel
