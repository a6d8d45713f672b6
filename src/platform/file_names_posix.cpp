/*
 * Reports POSIX file-name rules, the only style this build gives.
 */
#include "platform/file_names.hpp"

namespace quorvel::platform {

FileNameStyle system_file_name_style() { return FileNameStyle::posix; }

}  // namespace quorvel::platform
