#pragma once
#include <string>

#include <windows.h>

#include <knownfolders.h>
#include <shtypes.h>

namespace quorvel::shell::webview2 {

/// An HRESULT with the system's words for it: "0x80070002: The system cannot find the file…"
/// ("0x…: Error <code>" when the system has none).
std::string hresult_text(HRESULT result);

/// A known folder's path (FOLDERID_LocalAppData, …); empty when the system has none.
std::string known_folder(REFKNOWNFOLDERID id);

}  // namespace quorvel::shell::webview2
