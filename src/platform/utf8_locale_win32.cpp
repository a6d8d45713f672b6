#include <locale.h>

#include <string>

#include "platform/utf8_locale.hpp"

namespace quorvel::platform {
namespace {

// What the thread had before, to be put back.
struct ThreadLocale {
    int mode;
    std::string character_handling;
};

}  // namespace

// A per-thread locale changes only this thread, so other threads are never disturbed. The C
// runtime takes ".utf8" from the universal runtime on; an older runtime refuses it, and then the
// thread is left as it was.
ScopedUtf8Locale::ScopedUtf8Locale() {
    const int mode = ::_configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    const char* current = ::setlocale(LC_CTYPE, nullptr);
    auto* previous = new ThreadLocale{mode, current != nullptr ? current : "C"};
    if (::setlocale(LC_CTYPE, ".utf8") == nullptr) {
        ::_configthreadlocale(mode);
        delete previous;
        return;
    }
    previous_ = previous;
}

ScopedUtf8Locale::~ScopedUtf8Locale() {
    auto* previous = static_cast<ThreadLocale*>(previous_);
    if (previous == nullptr) return;
    ::setlocale(LC_CTYPE, previous->character_handling.c_str());
    ::_configthreadlocale(previous->mode);
    delete previous;
}

}  // namespace quorvel::platform
