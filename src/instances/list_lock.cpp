/*
 * Gives every caller the same function-local static mutex, built on first use.
 */
#include "instances/list_lock.hpp"

namespace quorvel::instances {

std::mutex& instance_list_lock() {
    static std::mutex instance;
    return instance;
}

}  // namespace quorvel::instances
