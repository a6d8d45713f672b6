/*
 * One process-wide slot, built on first call and shared by every caller.
 */
#include "runtime/current_gamekey.hpp"

namespace quorvel {

Slot<std::string>& current_gamekey() {
    static Slot<std::string> instance;
    return instance;
}

}  // namespace quorvel
