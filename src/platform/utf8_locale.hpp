#pragma once

namespace quorvel::platform {

/// While alive, the calling thread's character handling is UTF-8 (the process-wide locale is left
/// alone), so that libraries converting names through the locale give UTF-8 text back.
class ScopedUtf8Locale {
public:
    ScopedUtf8Locale();
    ~ScopedUtf8Locale();
    ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
    ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

private:
    void* previous_ = nullptr;
};

}  // namespace quorvel::platform
