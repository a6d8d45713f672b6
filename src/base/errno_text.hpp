#pragma once
#include <string>

#include "base/error.hpp"

namespace quorvel {

/// The C library's text for an errno value ("No such file or directory"); 0 reads as EIO, so a
/// failure whose cause was lost still says something true.
std::string errno_text(int error_number);

/// The failure carrying `errno_text(error_number)`.
std::unexpected<Error> errno_failure(int error_number);

}  // namespace quorvel
