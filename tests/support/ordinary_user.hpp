#pragma once
#include <stdexcept>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace quorvel::test {

/// While it lives, the process acts as an ordinary user, so that file permissions apply to it as
/// they do to a player's launcher: run as root, every permission check would pass. Only the
/// effective user changes, so the end of this object makes the process root again. Where the
/// system has no such users (Windows), it changes nothing. No other thread may touch files meanwhile.
class AsOrdinaryUser {
public:
    AsOrdinaryUser() {
#ifndef _WIN32
        if (::geteuid() != 0) return;
        if (::seteuid(nobody) != 0) throw std::runtime_error("could not act as an ordinary user");
        switched_ = true;
#endif
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
    ~AsOrdinaryUser() {
#ifndef _WIN32
        if (switched_) (void)::seteuid(0);
#endif
    }

private:
#ifndef _WIN32
    static constexpr uid_t nobody = 65534;
    bool switched_ = false;
#endif
};

}  // namespace quorvel::test
