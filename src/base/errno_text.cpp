/*
 * Turns an errno value into the generic category's message, and that message into a failure.
 */
#include "base/errno_text.hpp"

#include <cerrno>
#include <system_error>

namespace quorvel {

std::string errno_text(int error_number) {
    return std::generic_category().message(error_number != 0 ? error_number : EIO);
}

std::unexpected<Error> errno_failure(int error_number) { return fail(errno_text(error_number)); }

}  // namespace quorvel
