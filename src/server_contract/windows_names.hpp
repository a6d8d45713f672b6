#pragma once
#include <string_view>

namespace quorvel::server_contract {

/// True when Windows could not open or remove what `relative` names (names separated by "/" or
/// "\"): a name along it is a device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9, LPT1
/// to LPT9, also with ¹ ² ³ for the digit; in any case, with or without an extension: nul.txt,
/// Com1.tar.gz), or ends in "." or " ", which Windows drops. Empty names, "." and ".." pass: they
/// are the path's own, and the containment rule judges "..". Pure; the same on every system.
bool windows_refuses_name(std::string_view relative);

}  // namespace quorvel::server_contract
