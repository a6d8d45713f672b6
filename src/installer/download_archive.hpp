#pragma once
#include <chrono>
#include <string>

#include "base/error.hpp"
#include "installer/archive_watcher.hpp"
#include "installer/install_path_kind.hpp"

namespace quorvel::installer {

enum class DownloadOutcome {
    archive_written,  // act.zip holds the whole body
    no_archive,       // the server answered with a status outside 200 to 299; the run ends quietly
};

/// How often a download that broke off after its answer began is tried again, and the pause before
/// the first retry, doubled before each later one.
struct DownloadRetries {
    int retries = 3;
    std::chrono::milliseconds first_pause{1000};
};
/// For tests, which cannot wait seconds for every cut they make. Not thread-safe: set it before
/// any download starts.
void set_download_retries(DownloadRetries retries);

/// Fetches `address` (https only) into `instance_folder` + "/act.zip", streaming the body to a
/// private file beside it as it arrives, while the page's button and a console bar show the
/// progress. That file is only created once a success status has arrived, and takes act.zip's place
/// once the whole body is in: a failed download leaves an earlier act.zip as it was, and a link at
/// act.zip is replaced rather than written through. A body that breaks off (a reset, a stall, a
/// 5xx) is asked for again up to `DownloadRetries::retries` times, from where it stopped when the
/// server named the file (ETag or Last-Modified) and answers ranges, else from zero; a download
/// that still fails, or a launcher closed meanwhile, leaves the part for the next press to take up
/// if the server still has the same file. The progress never goes back. `watcher`, when given, is
/// told every byte as it is stored, while they follow each other from the archive's first one;
/// once they do not (a part taken up, a download started over) it is told to give up. Fails with
/// the client's or the system's text.
Result<DownloadOutcome> download_archive(const std::string& instance_folder, const std::string& address,
                                         InstallPath path, ArchiveWatcher* watcher = nullptr);

}  // namespace quorvel::installer
