#pragma once

namespace quorvel::platform {

/// Whose rules the system's file names follow: POSIX's (bytes, case counts) or Windows' (letters
/// match without regard to case; device names such as NUL.txt and names ending in "." or " "
/// cannot be made or removed through ordinary calls).
enum class FileNameStyle { posix, windows };

/// The style of the system this program runs on.
FileNameStyle system_file_name_style();

}  // namespace quorvel::platform
