#pragma once
#include <memory>
#include <span>
#include <string>

#include "base/error.hpp"
#include "installer/archive_watcher.hpp"
#include "platform/file_names.hpp"

namespace quorvel::installer {

enum class StreamedOutcome {
    installed,  ///< every entry is in place and the marker last, as `extract_archive` leaves them
    fall_back,  ///< nothing was put in place: act.zip is to be unpacked whole
};

/// Unpacks an archive into the instance folder while it downloads: each entry is inflated, on a
/// small pool of threads, as soon as its local header (which must carry its sizes) and its bytes
/// are in, and written under a temporary name beside its target. Nothing takes a target's place
/// until `finish`, once the central directory at the end has been checked against what came:
/// then every file is renamed in archive order (checked and skipped as `extract_archive` does), and
/// the version marker last, once the rest is on the disk. Memory stays bounded: the download waits
/// while the inflating is a few MiB behind.
///
/// An archive this cannot follow (sizes after the data, ZIP64, encryption, links, a central
/// directory in another order or with other entries, a damaged or unreadable entry, a name Windows
/// refuses, bytes that stopped following each other) falls back: its temporaries are removed and
/// act.zip is unpacked as before, which gives the same files or the same failure.
class StreamedUnpack : public ArchiveWatcher {
public:
    /// `instance_folder` must exist.
    explicit StreamedUnpack(const std::string& instance_folder,
                            platform::FileNameStyle names = platform::system_file_name_style());
    /// Stops the pool and removes every temporary not put in place.
    ~StreamedUnpack() override;
    StreamedUnpack(const StreamedUnpack&) = delete;
    StreamedUnpack& operator=(const StreamedUnpack&) = delete;

    void take(std::span<const char> bytes) override;
    void abandon() override;

    /// Called once act.zip holds the whole archive. Fails, with nothing put in place, when the
    /// central directory contradicts a local header (another name, size, CRC or method for the
    /// same entry), and with the system's text when a file cannot be put in place (those put in
    /// place before it stay, and the old marker).
    Result<StreamedOutcome> finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// The failure of an archive whose central directory describes an entry otherwise than its local
/// header: "El archivo descargado está dañado: ..." naming the entry.
std::string contradicting_index_text(const std::string& stored_name);

}  // namespace quorvel::installer
