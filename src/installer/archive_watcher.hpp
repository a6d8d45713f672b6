#pragma once
#include <span>

namespace quorvel::installer {

/// Sees a downloaded archive's bytes as they are stored, so that it can be unpacked while it
/// arrives. Called on the download's thread.
class ArchiveWatcher {
public:
    virtual ~ArchiveWatcher() = default;
    /// The archive's next bytes, right after those given before (the first ones first).
    virtual void take(std::span<const char> bytes) = 0;
    /// What the file holds next does not follow what was given (a part kept from an earlier run
    /// taken up, a download started over): nothing more is given.
    virtual void abandon() = 0;
};

}  // namespace quorvel::installer
