#include "installer/streamed_unpack.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/utf8.hpp"
#include "installer/entry_files.hpp"
#include "installer/install_location.hpp"
#include "installer/set_aside_files.hpp"
#include "installer/version_marker_entry.hpp"
#include "installer/zip_reader.hpp"
#include "installer/zip_records.hpp"
#include "platform/folder_access.hpp"
#include "platform/paths.hpp"
#include "server_contract/containment_rule.hpp"
#include "server_contract/relative_names.hpp"
#include "server_contract/windows_names.hpp"

namespace quorvel::installer {
namespace {

using server_contract::leaves_folder;
using server_contract::split_folder_and_file;
using server_contract::windows_refuses_name;

// Inflating is one core's work per entry; two keep both cores of a small machine busy.
constexpr int pool_size = 2;
// How far the inflating may fall behind the download before the download waits: the memory this
// takes, whatever the archive's size.
constexpr std::size_t most_bytes_waiting = std::size_t{8} << 20;
// What an entry costs besides its bytes, so that many empty entries are bounded too.
constexpr std::size_t entry_cost = 512;

constexpr std::uint32_t zip64_marker = 0xffffffff;
constexpr std::uint16_t zip64_extra = 0x0001;
constexpr std::uint16_t unicode_name_extra = 0x7075;
constexpr std::uint16_t unix_system = 3;
constexpr std::uint32_t unix_type_mask = 0170000;
constexpr std::uint32_t unix_regular = 0100000;
constexpr std::uint32_t unix_link = 0120000;

// One entry on its way from the download to a worker.
struct Job {
    std::size_t index = 0;
    std::string header;              // its local header's bytes, fed to the reader first
    std::deque<std::string> pieces;  // its data not read yet
    bool whole = false;              // every byte of its data is in `pieces` or read
    std::size_t cost = 0;            // what it adds to the waiting bytes besides its pieces
};

// Where the reading of the archive's records is.
enum class Part { records, entry_data, central_directory, done, stopped };

// What a local header said, for the central directory to be checked against.
struct Streamed {
    std::uint64_t offset = 0;
    ZipEntryFacts facts;
};

bool contradicts(const ZipEntryFacts& local, const ZipEntryFacts& central) {
    constexpr std::uint16_t meaningful = zip_encrypted | zip_sizes_after_data | zip_utf8_name;
    return local.name != central.name || local.method != central.method || local.crc != central.crc ||
           local.compressed_size != central.compressed_size || local.size != central.size ||
           (local.flags & meaningful) != (central.flags & meaningful);
}

}  // namespace

std::string contradicting_index_text(const std::string& stored_name) {
    return "El archivo descargado está dañado: su índice no coincide con la entrada \"" +
           utf8::replace_malformed(stored_name) + "\".";
}

struct StreamedUnpack::State {
    State(std::string folder, platform::FileNameStyle style) : instance_folder(std::move(folder)), names(style) {}

    // Set up before the workers start, read by them without the lock.
    std::string instance_folder;
    platform::FileNameStyle names;
    std::optional<platform::Folder> instance;

    std::mutex mutex;
    std::condition_variable work;  // a job or a piece came, or the input ended
    std::condition_variable room;  // bytes were read: the download may go on
    std::deque<std::shared_ptr<Job>> queued;
    std::vector<EntryOutcome> outcomes;  // by entry
    std::size_t waiting = 0;             // bytes given and not read yet, with the entries' costs
    bool input_ended = false;            // no job will come any more
    bool cancelled = false;              // fall back: workers stop, pieces are dropped
    std::vector<std::thread> pool;

    // The download's side, unlocked: only `take` and `finish` use them, one after the other.
    Part part = Part::records;
    std::string record;  // the record being gathered
    std::uint64_t position = 0;
    std::uint64_t data_left = 0;
    std::shared_ptr<Job> feeding;
    std::vector<Streamed> streamed;
    std::vector<bool> executable;  // by entry, from the central directory
    std::size_t central_seen = 0;
    std::uint64_t central_start = 0;
    std::optional<std::string> contradiction;
    bool finished = false;

    void cancel() {
        {
            std::lock_guard lock(mutex);
            cancelled = true;
            input_ended = true;
            for (auto& job : queued) waiting -= job->cost;
            queued.clear();
        }
        part = Part::stopped;
        feeding.reset();
        work.notify_all();
        room.notify_all();
    }

    void stop_pool() {
        {
            std::lock_guard lock(mutex);
            input_ended = true;
        }
        work.notify_all();
        for (auto& thread : pool) thread.join();
        pool.clear();
    }

    // Waits until the inflating has caught up enough; false when unpacking stopped meanwhile.
    bool wait_for_room(std::unique_lock<std::mutex>& lock) {
        room.wait(lock, [&] { return cancelled || waiting < most_bytes_waiting; });
        return !cancelled;
    }

    void add_job(std::string header) {
        auto job = std::make_shared<Job>();
        job->header = std::move(header);
        job->cost = job->header.size() + entry_cost;
        {
            std::unique_lock lock(mutex);
            if (!wait_for_room(lock)) return;
            job->index = outcomes.size();
            outcomes.emplace_back();
            waiting += job->cost;
            queued.push_back(job);
        }
        work.notify_all();
        feeding = std::move(job);
    }

    void add_piece(std::span<const char> bytes, bool last) {
        {
            std::unique_lock lock(mutex);
            if (!wait_for_room(lock)) return;
            if (!bytes.empty()) feeding->pieces.emplace_back(bytes.begin(), bytes.end());
            waiting += bytes.size();
            feeding->whole = last;
        }
        work.notify_all();
    }

    void end_feeding() {
        {
            std::lock_guard lock(mutex);
            if (feeding) feeding->whole = true;
        }
        work.notify_all();
        feeding.reset();
    }

    // A whole local header: the entry goes to the pool, its data follows.
    void local_header() {
        ZipEntryFacts facts = parse_local_header(record);
        // Only a header that tells where its data ends lets the next one be found as bytes come.
        if ((facts.flags & (zip_sizes_after_data | zip_encrypted)) != 0 || facts.compressed_size == zip64_marker ||
            facts.size == zip64_marker || has_extra_block(facts.extra, zip64_extra) ||
            has_extra_block(facts.extra, unicode_name_extra))
            return cancel();
        const std::uint64_t offset = position - record.size();
        data_left = facts.compressed_size;
        streamed.push_back({offset, std::move(facts)});
        add_job(std::move(record));
        if (part == Part::stopped) return;
        if (data_left == 0) {
            end_feeding();
        } else {
            part = Part::entry_data;
        }
    }

    void central_header() {
        const ZipCentralFacts central = parse_central_header(record);
        if (part == Part::records) {
            part = Part::central_directory;
            central_start = position - record.size();
        }
        // Listed in another order, or listing entries that did not come: act.zip's reader decides.
        if (central_seen >= streamed.size() || streamed[central_seen].offset != central.local_header_offset)
            return cancel();
        if (contradicts(streamed[central_seen].facts, central.entry)) {
            contradiction = contradicting_index_text(streamed[central_seen].facts.name);
            return cancel();
        }
        if (has_extra_block(central.entry.extra, unicode_name_extra)) return cancel();
        bool runs = false;
        if ((central.made_by >> 8) == unix_system) {
            const std::uint32_t mode = central.external_attributes >> 16;
            const std::uint32_t type = mode & unix_type_mask;
            // A link is written as a file holding its target text: act.zip's reader knows how.
            if (type == unix_link) return cancel();
            runs = (type == unix_regular || type == 0) && (mode & 0111) != 0;
        }
        executable.push_back(runs);
        ++central_seen;
    }

    void end_record() {
        const ZipEndFacts end = parse_end_record(record);
        const std::uint64_t start = position - record.size();
        if (part == Part::records) central_start = start;
        if (end.disk != 0 || end.directory_disk != 0 || end.entries != central_seen ||
            end.entries_on_disk != central_seen || central_seen != streamed.size() ||
            end.directory_offset != central_start || end.directory_size != start - central_start)
            return cancel();
        part = Part::done;
    }

    // Gathers the record that begins at `bytes` into `record`; true once it is whole.
    bool gather(std::span<const char>& bytes) {
        for (;;) {
            const std::size_t fixed_part = 4;
            std::optional<std::size_t> length =
                record.size() < fixed_part ? std::optional<std::size_t>(fixed_part) : zip_record_length(record);
            if (!length) {
                cancel();
                return false;
            }
            if (record.size() >= *length) return true;
            const std::size_t wanted = std::min(*length - record.size(), bytes.size());
            record.append(bytes.data(), wanted);
            bytes = bytes.subspan(wanted);
            position += wanted;
            if (record.size() < *length) return false;
        }
    }

    void read(std::span<const char> bytes) {
        {
            std::lock_guard lock(mutex);
            if (cancelled) part = Part::stopped;
        }
        while (!bytes.empty()) {
            switch (part) {
                case Part::stopped: return;
                case Part::done: return cancel();  // bytes after the end: not an archive read as one
                case Part::entry_data: {
                    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(data_left, bytes.size()));
                    data_left -= size;
                    position += size;
                    add_piece(bytes.first(size), data_left == 0);
                    bytes = bytes.subspan(size);
                    if (data_left == 0) {
                        feeding.reset();
                        if (part == Part::entry_data) part = Part::records;
                    }
                    break;
                }
                case Part::records:
                case Part::central_directory: {
                    if (!gather(bytes)) break;
                    const ZipRecord kind = zip_record_at(record);
                    if (kind == ZipRecord::local_header && part == Part::records) {
                        local_header();
                    } else if (kind == ZipRecord::central_header) {
                        central_header();
                    } else if (kind == ZipRecord::end_of_central_directory) {
                        end_record();
                    } else {
                        cancel();
                    }
                    record.clear();
                    break;
                }
            }
        }
    }

    // The worker's side of a job: its header, then its pieces as they come; nothing at its end.
    std::span<const char> next_piece(Job& job, bool& header_given, std::string& current) {
        if (!header_given) {
            header_given = true;
            return job.header;
        }
        std::unique_lock lock(mutex);
        work.wait(lock, [&] { return cancelled || !job.pieces.empty() || job.whole; });
        if (cancelled || job.pieces.empty()) return {};
        current = std::move(job.pieces.front());
        job.pieces.pop_front();
        waiting -= current.size();
        lock.unlock();
        room.notify_one();
        return current;
    }

    // Inflates one entry and sets its file aside. Nothing for an entry with nothing to put in
    // place; a failure makes the whole archive fall back.
    Result<std::optional<SetAside>> unpack(Job& job, FileFolders& folders) {
        bool header_given = false;
        std::string current;
        auto reader = ZipReader::open_stream([&] { return next_piece(job, header_given, current); });
        if (!reader) return std::unexpected(reader.error());
        auto header = reader->next();
        if (!header) return std::unexpected(header.error());
        if (!*header) return fail("Entrada ZIP sin cabecera");
        auto first = reader->read_block();
        if (!first) return std::unexpected(first.error());

        const std::string& name = (*header)->name;
        if (leaves_folder(name)) return std::nullopt;
        if (names == platform::FileNameStyle::windows && windows_refuses_name(name))
            return fail("a name Windows refuses");
        if (names_folder(name)) {
            auto made = instance->make_folders(name);
            if (!made) return std::unexpected(made.error());
            return std::nullopt;
        }
        const bool marker = names_version_marker(name, names);
        const auto [folder_name, file_name] = split_folder_and_file(name);
        auto folder = folders.get(folder_name);
        if (!folder) return std::unexpected(folder.error());
        if (!*folder) return std::nullopt;
        // A marker left as a link would never be replaced, and every run would install again.
        auto replacement =
            (*folder)->replace_file(file_name, marker ? platform::LinkAtName::replace : platform::LinkAtName::skip);
        if (!replacement) return std::unexpected(replacement.error());
        if (!*replacement) return std::nullopt;
        auto copied = copy_content(*reader, first->value_or(std::span<const char>()), (*replacement)->content());
        if (!copied) return std::unexpected(copied.error());
        // Written out while the next bytes are on their way, the file makes the wait after the
        // last byte (where every file is made durable before the marker) short.
        if (keeping_up()) {
            if (auto out = (*replacement)->content().write_out(); !out) return std::unexpected(out.error());
        }
        SetAside file{.name = name,
                      .folder = std::string(folder_name),
                      .file = std::string(file_name),
                      .temporary = (*replacement)->temporary_name(),
                      .size = *copied,
                      .marker = marker};
        if (auto kept = (*replacement)->keep(); !kept) return std::unexpected(kept.error());
        return file;
    }

    // No entry waits for a worker: the inflating keeps up with the download.
    bool keeping_up() {
        std::lock_guard lock(mutex);
        return queued.empty();
    }

    // Drops what is left of a job's pieces as they come (an entry skipped, or one that failed), so
    // that the download never waits for it.
    void drop_rest(Job& job) {
        std::unique_lock lock(mutex);
        for (;;) {
            work.wait(lock, [&] { return cancelled || job.whole || !job.pieces.empty(); });
            for (const auto& piece : job.pieces) waiting -= piece.size();
            job.pieces.clear();
            room.notify_all();
            if (cancelled) return;
            if (job.whole) break;
        }
        waiting -= job.cost;
        room.notify_all();
    }

    void run_worker() {
        FileFolders folders(*instance);
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex);
                work.wait(lock, [&] { return cancelled || input_ended || !queued.empty(); });
                if (cancelled || queued.empty()) return;
                job = std::move(queued.front());
                queued.pop_front();
            }
            auto result = unpack(*job, folders);
            drop_rest(*job);
            if (!result) {
                // Whatever went wrong, act.zip's own reading says it in its words.
                cancel_from_worker();
                return;
            }
            std::lock_guard lock(mutex);
            outcomes[job->index].done = true;
            outcomes[job->index].file = std::move(*result);
        }
    }

    void cancel_from_worker() {
        {
            std::lock_guard lock(mutex);
            cancelled = true;
            input_ended = true;
            queued.clear();
        }
        work.notify_all();
        room.notify_all();
    }

    // Removes what was set aside and never put in place.
    void remove_set_aside() {
        if (!instance) return;
        std::lock_guard lock(mutex);
        remove_set_aside_files(*instance, outcomes);
    }

    Result<> put_in_place() { return put_set_aside_in_place(*instance, outcomes, executable); }
};

StreamedUnpack::StreamedUnpack(const std::string& instance_folder, platform::FileNameStyle names)
    : state_(std::make_unique<State>(instance_folder, names)) {
    auto instance = platform::Folder::open(platform::native_path(instance_folder));
    if (!instance) {
        state_->cancel();
        return;
    }
    state_->instance.emplace(std::move(*instance));
    try {
        for (int i = 0; i < pool_size; ++i) state_->pool.emplace_back([state = state_.get()] { state->run_worker(); });
    } catch (const std::system_error&) {
        // No thread to inflate on: act.zip is unpacked once it is whole.
        state_->cancel();
    }
}

StreamedUnpack::~StreamedUnpack() {
    if (!state_->finished) state_->cancel();
    state_->stop_pool();
    state_->remove_set_aside();
}

void StreamedUnpack::take(std::span<const char> bytes) { state_->read(bytes); }

void StreamedUnpack::abandon() { state_->cancel(); }

Result<StreamedOutcome> StreamedUnpack::finish() {
    State& state = *state_;
    state.finished = true;
    if (state.part != Part::done) state.cancel();
    state.stop_pool();
    bool whole = !state.cancelled;
    for (const auto& outcome : state.outcomes) whole = whole && outcome.done;
    if (!whole) {
        state.remove_set_aside();
        if (state.contradiction) return fail(*state.contradiction);
        return StreamedOutcome::fall_back;
    }
    auto placed = state.put_in_place();
    state.remove_set_aside();
    if (!placed) return std::unexpected(placed.error());
    return StreamedOutcome::installed;
}

}  // namespace quorvel::installer
