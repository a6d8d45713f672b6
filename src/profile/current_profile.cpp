#include "profile/current_profile.hpp"

namespace quorvel {

CurrentProfile& current_profile() {
    static CurrentProfile instance;
    return instance;
}

}  // namespace quorvel
