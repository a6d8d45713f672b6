#include <locale.h>

#include "platform/utf8_locale.hpp"

namespace quorvel::platform {
namespace {

// Made once and kept for the whole run; null when the system has no C.UTF-8 locale.
locale_t utf8_locale() {
    static const locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return made;
}

}  // namespace

// uselocale changes only this thread, unlike setlocale, so other threads are never disturbed.
ScopedUtf8Locale::ScopedUtf8Locale() {
    if (locale_t locale = utf8_locale()) previous_ = ::uselocale(locale);
}

ScopedUtf8Locale::~ScopedUtf8Locale() {
    if (previous_) ::uselocale(static_cast<locale_t>(previous_));
}

}  // namespace quorvel::platform
