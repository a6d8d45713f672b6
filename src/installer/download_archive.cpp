#include "installer/download_archive.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "http/http_client.hpp"
#include "installer/download_progress.hpp"
#include "installer/download_resume.hpp"
#include "installer/install_location.hpp"
#include "installer/progress_bar.hpp"
#include "platform/folder_access.hpp"
#include "platform/paths.hpp"
#include "profile/set_button_text.hpp"
#include "runtime/console.hpp"
#include "server_contract/https_address.hpp"

namespace quorvel::installer {
namespace {

DownloadRetries configured_retries;

// A kept part is read back for the unpacking in pieces of this size.
constexpr std::size_t replay_piece_size = std::size_t{1} << 20;

// A server that keeps answering a range with something else is not asked for ever.
constexpr int most_starts_over = 3;

bool is_success(long status) { return status >= 200 && status <= 299; }

// How one request of the download ended.
enum class Attempt {
    complete,    // the whole archive is in the file
    broken,      // the answer began and then broke off: worth asking again
    start_over,  // the file is not the one the part was of, or the range was refused
    refused,     // an error status before any answer: the run ends quietly
};

// One archive's download, over as many requests as it takes, into the partial file that takes
// act.zip's place once it is whole.
class ArchiveDownload {
public:
    ArchiveDownload(const platform::Folder& instance, const std::string& instance_folder, std::string address,
                    ArchiveWatcher* watcher)
        : instance_(instance),
          watcher_(watcher),
          instance_folder_(instance_folder),
          archive_path_(archive_file(instance_folder)),
          address_(std::move(address)),
          progress_([](std::uint64_t shown, std::uint64_t total) {
              profile::set_button_text(download_button_text(shown, total));
          }) {}

    ArchiveDownload(const ArchiveDownload&) = delete;
    ArchiveDownload& operator=(const ArchiveDownload&) = delete;

    // A part an earlier run left of this same address is taken up where it stopped.
    Result<> take_up_kept_part() {
        auto text = instance_.read_small_file(partial_source_name, std::size_t{64} * 1024);
        if (!text) return std::unexpected(text.error());
        if (!*text) return {};
        const auto kept = parse_kept_download(**text);
        if (!kept || kept->address != address_) return {};
        if (auto opened = open_file(); !opened) return opened;
        auto size = file_->content().size();
        if (!size) return std::unexpected(size.error());
        have_ = *size;
        validator_ = kept->validator;
        if (watcher_ && have_ > 0) replay_kept_part();
        return {};
    }

    Result<DownloadOutcome> run() {
        int failures = 0;
        int starts_over = 0;
        for (;;) {
            auto attempt = request();
            if (!attempt) return leave_part(attempt.error());
            switch (*attempt) {
                case Attempt::complete: return finish();
                case Attempt::refused:
                    console::err("Error al descargar el archivo: " + std::to_string(refused_status_));
                    (void)leave_part(Error{});
                    return DownloadOutcome::no_archive;
                case Attempt::start_over:
                    if (++starts_over > most_starts_over)
                        return leave_part(Error{"the server did not answer the download's range consistently"});
                    continue;
                case Attempt::broken:
                    if (failures == configured_retries.retries) return leave_part(*broken_);
                    // Backing off gives a network that dropped, or a server that is overloaded, time.
                    std::this_thread::sleep_for(configured_retries.first_pause * (1 << failures));
                    ++failures;
                    continue;
            }
        }
    }

private:
    Result<Attempt> request() {
        std::vector<std::string> headers;
        const bool ranged = have_ > 0 && !validator_.empty();
        if (ranged) headers = {"Range: bytes=" + std::to_string(have_) + "-", "If-Range: " + validator_};
        bool start_over = false;
        std::optional<Error> own_error;  // the disk's, which asking again would not mend

        http::StreamHandlers handlers;
        handlers.on_head = [&](const http::ResponseHead& head) {
            if (ranged && (head.status == 412 || head.status == 416)) {
                start_over = true;
                return false;
            }
            if (!is_success(head.status)) return false;
            auto accepted = accept(head, ranged);
            if (!accepted) {
                own_error = accepted.error();
                return false;
            }
            start_over = !*accepted;
            return *accepted;
        };
        handlers.on_data = [&](std::span<const char> piece) -> Result<> {
            if (auto written = file_->content().write(piece); !written) {
                own_error = written.error();
                return written;
            }
            tell_watcher(piece);
            have_ += piece.size();
            show_progress();
            return {};
        };

        auto outcome = http::get_streaming(address_, handlers, headers);
        if (own_error) return std::unexpected(*own_error);
        if (start_over) {
            if (auto dropped = drop_content(); !dropped) return std::unexpected(dropped.error());
            return Attempt::start_over;
        }
        if (!outcome) {
            // Nothing of this archive has come in this run: the server is out of reach, not dropping.
            if (!answered_) return std::unexpected(outcome.error());
            broken_ = outcome.error();
            return Attempt::broken;
        }
        if (!is_success(outcome->status)) {
            if (answered_ && outcome->status >= 500) {
                broken_ = Error{"the server answered " + std::to_string(outcome->status)};
                return Attempt::broken;
            }
            refused_status_ = outcome->status;
            return Attempt::refused;
        }
        if (outcome->body_error) {
            broken_ = *outcome->body_error;
            return Attempt::broken;
        }
        // A client that never announced the response created no archive file to close.
        if (!file_) return fail("No se creó el archivo " + archive_path_);
        if (total_ && have_ < *total_) {
            broken_ = Error{"the connection closed before the end of the archive"};
            return Attempt::broken;
        }
        return Attempt::complete;
    }

    // A success status: the body goes on from the part when it is the part's rest, else from zero.
    // False: a range other than the one asked for, to be asked for again from zero.
    Result<bool> accept(const http::ResponseHead& head, bool ranged) {
        if (!file_) {
            if (auto opened = open_file(); !opened) return std::unexpected(opened.error());
        }
        if (head.status == 206) {
            const auto range = parse_content_range(head.content_range);
            if (!ranged || !range || range->first != have_ || range->last + 1 != range->total) return false;
            total_ = range->total;
        } else {
            // The whole file: a server that ignores ranges, a file that changed, or a first request.
            if (auto dropped = drop_content(); !dropped) return std::unexpected(dropped.error());
            total_ = head.length;
            validator_ = range_validator(head);
            if (auto noted = note_source(); !noted) return std::unexpected(noted.error());
        }
        answered_ = true;
        if (total_) progress_.expect(*total_);
        show_progress();
        return true;
    }

    // The part is written under a private name beneath the instance folder: a link or a hard link
    // there is replaced, never written through.
    Result<> open_file() {
        auto opened = instance_.continue_file(partial_archive_name, archive_name, platform::LinkAtName::replace);
        if (!opened) return std::unexpected(opened.error());
        if (!*opened) return fail("No se pudo crear el archivo " + archive_path_);
        file_.emplace(std::move(**opened));
        return {};
    }

    // The kept part's bytes go to the watcher before the rest is asked for, so that the unpacking
    // streams from the first byte on; a part that cannot be read back whole, or that is no longer
    // the file written to, leaves the unpacking to act.zip once it is whole.
    void replay_kept_part() {
        const auto give_up = [&] {
            watcher_->abandon();
            watcher_ = nullptr;
            told_ = 0;
        };
        auto part = platform::InputFile::open(platform::native_path(instance_folder_) / partial_archive_name);
        if (!part) return give_up();
        const auto read_id = part->id();
        const auto written_id = instance_.file_id(partial_archive_name);
        if (!read_id || !written_id || *read_id != *written_id) return give_up();
        std::vector<char> buffer(replay_piece_size);
        while (told_ < have_) {
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), have_ - told_));
            auto read = part->read(std::span(buffer).first(wanted));
            if (!read || *read == 0) return give_up();
            watcher_->take(std::span<const char>(buffer.data(), *read));
            told_ += *read;
        }
    }

    // The watcher sees the file's bytes only while they follow each other from the first.
    void tell_watcher(std::span<const char> piece) {
        if (!watcher_) return;
        if (told_ != have_) {
            watcher_->abandon();
            watcher_ = nullptr;
            return;
        }
        watcher_->take(piece);
        told_ += piece.size();
    }

    Result<> drop_content() {
        if (watcher_ && told_ > 0) {
            watcher_->abandon();
            watcher_ = nullptr;
        }
        have_ = 0;
        if (!file_) return {};
        return file_->content().restart();
    }

    // Written before the body, so that a launcher closed half way leaves a part the next press
    // can take up; without a validator the part could not be asked for safely, and is not.
    Result<> note_source() {
        if (validator_.empty()) {
            const auto removed = instance_.remove_file(partial_source_name);
            if (removed && removed != std::errc::no_such_file_or_directory) return fail(removed.message());
            return {};
        }
        auto replacement = instance_.replace_file(partial_source_name, platform::LinkAtName::replace);
        if (!replacement) return std::unexpected(replacement.error());
        if (!*replacement) return fail("No se pudo crear el archivo " + std::string(partial_source_name));
        const std::string text = kept_download_text({address_, validator_});
        if (auto written = (*replacement)->content().write(text); !written) return written;
        return (*replacement)->commit();
    }

    void show_progress() {
        progress_.received(have_);
        if (!bar_ && total_) bar_.emplace(*total_);
        // A download started over does not take the bar back.
        if (bar_ && have_ > shown_) {
            shown_ = have_;
            bar_->set_position(shown_);
        }
    }

    // The part stays for the next press when the server named its file; otherwise it goes.
    std::unexpected<Error> leave_part(Error error) {
        if (file_ && have_ > 0 && !validator_.empty()) {
            (void)file_->keep();
        } else if (file_) {
            (void)instance_.remove_file(partial_source_name);
        }
        file_.reset();
        return std::unexpected(std::move(error));
    }

    Result<DownloadOutcome> finish() {
        if (auto committed = file_->commit(); !committed) return std::unexpected(committed.error());
        file_.reset();
        (void)instance_.remove_file(partial_source_name);
        progress_.complete(have_);
        if (!bar_) bar_.emplace(have_);
        bar_->finish();
        console::out("Archivo descargado como: " + archive_path_);
        return DownloadOutcome::archive_written;
    }

    const platform::Folder& instance_;
    ArchiveWatcher* watcher_;
    std::uint64_t told_ = 0;  // bytes the watcher has been given
    std::string instance_folder_;
    std::string archive_path_;
    std::string address_;
    std::optional<platform::FileReplacement> file_;
    std::uint64_t have_ = 0;  // bytes of the archive in the file
    std::string validator_;   // what the bytes in the file are of
    std::optional<std::uint64_t> total_;
    bool answered_ = false;  // a success status came in this run
    std::optional<Error> broken_;
    long refused_status_ = 0;
    DownloadProgress progress_;
    std::optional<ProgressBar> bar_;
    std::uint64_t shown_ = 0;
};

}  // namespace

void set_download_retries(DownloadRetries retries) { configured_retries = retries; }

Result<DownloadOutcome> download_archive(const std::string& instance_folder, const std::string& address,
                                         InstallPath path, ArchiveWatcher* watcher) {
    if (path == InstallPath::update) profile::set_button_text("Preparando descarga...");
    console::out("Instalando en: " + instance_folder);
    if (!server_contract::is_https_address(address)) return fail("La dirección de descarga no usa https: " + address);

    auto instance = platform::Folder::open(platform::native_path(instance_folder));
    if (!instance) return std::unexpected(instance.error());
    ArchiveDownload download(*instance, instance_folder, address, watcher);
    if (auto taken_up = download.take_up_kept_part(); !taken_up) return std::unexpected(taken_up.error());
    return download.run();
}

}  // namespace quorvel::installer
