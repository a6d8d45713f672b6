#pragma once
#include <string>

namespace quorvel::installer {

/// Removes the temporary files (".quorvel-<process id>-<count>.part") that replacements left
/// anywhere under `instance_folder` when their launcher was ended mid-install: those of a process
/// that is gone, and this process's own, since no other run of this process is going on. A
/// launcher still running on an instance nested in this one keeps its own. Links are never
/// followed, neither to look nor to remove. Best effort: what cannot be read or removed stays.
/// Prints nothing.
void remove_leftover_temporaries(const std::string& instance_folder);

}  // namespace quorvel::installer
