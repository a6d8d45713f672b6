#pragma once
#include <string>

#include "base/error.hpp"
#include "installer/install_path.hpp"

namespace quorvel::installer {

enum class DownloadOutcome {
    archive_written,  // act.zip holds the whole body
    no_archive,       // the server answered with a status outside 200 to 299; the run ends quietly
};

/// Fetches `address` (https only) into `instance_folder` + "/act.zip", streaming the body to a new
/// file as it arrives, while the page's button and a console bar show the progress. That file is
/// only created once a success status has arrived, and takes act.zip's place once the whole body
/// is in: a failed download leaves an earlier act.zip as it was, and a link at act.zip is replaced
/// rather than written through. Fails with the client's or the system's text.
Result<DownloadOutcome> download_archive(const std::string& instance_folder, const std::string& address,
                                         InstallPath path);

}  // namespace quorvel::installer
