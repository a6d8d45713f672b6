#pragma once

namespace quorvel::installer {

/// Which of the three paths of a run leads to a step: no version marker yet (first install), a
/// marker naming another version (update), or the profile's version already there (up to date).
enum class InstallPath { first_install, update, up_to_date };

}  // namespace quorvel::installer
