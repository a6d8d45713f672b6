#pragma once
#include <windows.h>

namespace quorvel::shell::webview2 {

/// The message that tells the window work is waiting (see post_to_main_loop).
inline constexpr UINT posted_work_message = WM_APP + 1;

/// From now on work posted to the main loop reaches `window`; work posted earlier is delivered
/// too. Called once, on the UI thread, when the window exists.
void attach_main_loop(HWND window);

/// Runs all posted work in order; the window calls it for `posted_work_message`.
void run_posted_work();

}  // namespace quorvel::shell::webview2
