/*
 * Publishes a built tree to an rclone remote in an order that keeps every name a player can reach
 * pointing at files already uploaded. publish hashes OUT, reads the state file the last publish
 * left on the remote, asks plan_publish what to send and remove, then drives the Rclone wrapper
 * through files first, documents, removals and finally the new state. Writing the state last means
 * a run broken off part way is compared against the old state next time and sends again what was
 * not recorded. Rclone writes its path lists into a temporary folder owned by ListFolder, which is
 * declared before the wrapper and so outlives every rclone call.
 */
#include "publish.hpp"

#include <sodium.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "build_site.hpp"
#include "platform/terminal.hpp"
#include "run_command.hpp"
#include "server_contract/version_files.hpp"

namespace quorvel::site {
namespace {

namespace fs = std::filesystem;

// Version files sit in a folder named after their version, so they are marked immutable and
// cacheable for a year (31536000 seconds).
constexpr const char* versioned_cache = "Cache-Control: public, max-age=31536000, immutable";
// no-cache lets caches keep a copy but makes them revalidate before each use, for files whose
// content can change under the same name.
constexpr const char* changing_cache = "Cache-Control: no-cache";
// Where documents wait before they are moved to their names.
constexpr const char* staging_folder = ".quorvel-staging";

// Streams the file in 64 KiB blocks through libsodium's SHA-256 and returns the digest as 64
// lowercase hex characters.
Result<std::string> sha256_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read " + file.string());
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<char> buffer(1 << 16);
    // The loop runs once more for a short last block: read fails at end of file but gcount still
    // holds the bytes it got; a size that is a multiple of the buffer ends with a pass of gcount
    // 0, which stops the loop.
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                  std::size_t(in.gcount()));
    // bad() separates a real read error from the eof and fail bits every finished read leaves set.
    if (in.bad()) return fail("cannot read " + file.string());
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, hash);
    // One extra byte for the terminator sodium_bin2hex writes.
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return std::string(hex);
}

// OUT's files as they will be served: everything but the build's record.
Result<FileMap> scan_out(const fs::path& out) {
    FileMap files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(out, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const auto status = it->symlink_status(error);
        // Folders are skipped; a link, seen as itself through symlink_status, or any special file
        // fails the whole scan.
        if (fs::is_directory(status)) continue;
        const std::string path = it->path().lexically_relative(out).generic_string();
        if (!fs::is_regular_file(status))
            return fail(out.string() + ": " + path + " is not a regular file; a built tree holds files only");
        // The build record and the publish state are bookkeeping: they are left out of the map, so
        // they are never planned or uploaded.
        if (path == build_record_name || path == state_file_name) continue;
        auto hash = sha256_of(it->path());
        if (!hash) return std::unexpected(hash.error());
        // Size and hash together are what plan_publish compares against the last state.
        files[path] = {fs::file_size(it->path()), *hash};
    }
    if (error) return fail("cannot read " + out.string() + ": " + error.message());
    return files;
}

// Joins without doubling the separator: "name:" + "a" gives "name:a", "name:path" + "a" gives
// "name:path/a".
std::string remote_path(const std::string& remote, const std::string& path) {
    return remote.ends_with("/") || remote.ends_with(":") ? remote + path : remote + "/" + path;
}

// rclone reads a REMOTE without "name:" before its first "/" as a folder of this machine.
bool is_local_folder(const std::string& remote) {
    // "name:path" has its colon before any '/', so it is a remote; "/srv/site" has no colon and
    // "./a:b" has a '/' first, so both are local folders.
    const auto colon = remote.find(':');
    return colon == std::string::npos || remote.find('/') < colon;
}

// Wraps the rclone program: each method builds command lines, and those that send or remove many
// files hand rclone their paths through a list file in lists_, numbered so no call overwrites
// another's.
class Rclone {
public:
    Rclone(std::string program, fs::path lists) : program_(std::move(program)), lists_(std::move(lists)) {}

    // missing is set on every call; on exit code 3 or 4 the returned output is whatever rclone
    // printed, and publish ignores it.
    Result<std::string> cat(const std::string& remote_file, bool& missing) {
        auto ran = run_command({program_, "cat", remote_file}, true);
        if (!ran) return std::unexpected(ran.error());
        // rclone's exit codes 3 and 4: the folder or the file is not there (a first publish).
        missing = ran->exit_code == 3 || ran->exit_code == 4;
        if (ran->exit_code != 0 && !missing)
            return fail("rclone could not read " + remote_file + " (exit code " + std::to_string(ran->exit_code) + ")");
        return ran->output;
    }

    Result<> copy(const fs::path& out, const std::string& remote, const std::vector<std::string>& paths,
                  const char* header) {
        // No rclone call is made when there is nothing to send.
        if (paths.empty()) return {};
        auto list = write_list(paths);
        if (!list) return std::unexpected(list.error());
        // Every listed file differs from what the state says the remote holds: sent whatever its
        // size and time, since a storage without hashes (WebDAV) would skip a change of equal size.
        // rclone checks each transfer by hash where both sides have one.
        std::vector<std::string> arguments{program_,           "copy",         out.string(),    remote,
                                           "--files-from-raw", list->string(), "--no-traverse", "--ignore-times",
                                           "--header-upload",  header};
        // Progress output only when a person watches stderr, so logs of unattended runs stay
        // plain.
        if (platform::stderr_is_terminal()) arguments.emplace_back("--progress");
        return run(arguments, "send files to " + remote);
    }

    /// Sends the documents where players never see one half-written: each goes to a staging
    /// folder first, then is moved to its name (a rename where the storage has folders; a
    /// storage of objects replaces an object whole anyway).
    Result<> replace_documents(const fs::path& out, const std::string& remote, const std::vector<std::string>& paths) {
        if (paths.empty()) return {};
        auto list = write_list(paths);
        if (!list) return std::unexpected(list.error());
        // The staging folder lies inside the remote itself, so the later move stays on the same
        // storage.
        const std::string staging = remote_path(remote, staging_folder);
        if (auto sent = run({program_, "copy", out.string(), staging, "--files-from-raw", list->string(),
                             "--no-traverse", "--ignore-times", "--header-upload", changing_cache},
                            "send the documents to " + staging);
            !sent)
            return sent;
        if (is_local_folder(remote)) {
            // rclone 1.60 removes a local file before moving another to its name; a rename
            // replaces it in one step, so a player never finds the profile missing.
            for (const auto& path : paths) {
                std::error_code error;
                const fs::path target = fs::path(remote) / path;
                // An error from create_directories is not checked on its own; the rename after it
                // either succeeds, clearing the error, or reports the failure.
                fs::create_directories(target.parent_path(), error);
                fs::rename(fs::path(staging) / path, target, error);
                if (error) return fail("cannot put " + target.string() + " in place: " + error.message());
            }
            return {};
        }
        // On other storage each document is moved with its own moveto; if one fails, the rest stay
        // in staging, and since the state is not yet written a new run sends them again.
        for (const auto& path : paths)
            if (auto moved = run({program_, "moveto", remote_path(staging, path), remote_path(remote, path),
                                  "--ignore-times", "--header-upload", changing_cache},
                                 "put " + path + " in place");
                !moved)
                return moved;
        return {};
    }

    Result<> remove(const std::string& remote, const std::vector<std::string>& paths) {
        if (paths.empty()) return {};
        auto list = write_list(paths);
        if (!list) return std::unexpected(list.error());
        if (auto removed = run({program_, "delete", remote, "--files-from-raw", list->string()}, "remove files");
            !removed)
            return removed;
        // rmdirs then clears folders the deletion emptied, such as a dropped version's folder,
        // while --leave-root keeps the remote's own root.
        return run({program_, "rmdirs", remote, "--leave-root"}, "remove emptied folders");
    }

    Result<> put(const std::string& text, const std::string& remote_file) {
        const fs::path file = lists_ / "state.json";
        // copyto sends files, not text, so the state passes through a file in the list folder;
        // no-store keeps caches from holding any copy of it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return run({program_, "copyto", "--ignore-times", file.string(), remote_file, "--header-upload",
                    "Cache-Control: no-store"},
                   "write " + remote_file);
    }

private:
    Result<fs::path> write_list(const std::vector<std::string>& paths) {
        // Lists are numbered from 1 for each Rclone object.
        fs::path file = lists_ / ("list-" + std::to_string(++lists_written_) + ".txt");
        std::ofstream list(file, std::ios::binary | std::ios::trunc);
        for (const auto& path : paths) list << path << "\n";
        list.close();
        if (!list) return fail("cannot write " + file.string());
        return file;
    }

    Result<> run(const std::vector<std::string>& arguments, const std::string& what) {
        auto ran = run_command(arguments, false);
        if (!ran) return std::unexpected(ran.error());
        // A rerun is enough because the state is written last: files not recorded are planned
        // again.
        if (ran->exit_code != 0)
            return fail("rclone could not " + what + " (exit code " + std::to_string(ran->exit_code) +
                        "); run the publish again: it sends what is missing");
        return {};
    }

    std::string program_;
    fs::path lists_;
    int lists_written_ = 0;
};

// A folder for rclone's file lists, removed when the publish ends.
struct ListFolder {
    // mkdtemp fills in the XXXXXX and creates the folder; on failure path stays empty, which
    // publish checks before use and the destructor skips.
    ListFolder() {
        std::string pattern = (fs::temp_directory_path() / "quorvel-publish-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~ListFolder() {
        std::error_code error;
        if (!path.empty()) fs::remove_all(path, error);
    }
    fs::path path;
};

}  // namespace

Result<PublishPlan> publish(const PublishOptions& o) {
    if (sodium_init() < 0) return fail("the hashing library could not start");
    std::error_code error;
    if (!fs::is_regular_file(o.out / build_record_name, error))
        return fail(o.out.string() + " is not a built tree (it has no " + build_record_name +
                    "); make it with quorvel-site build");
    auto local = scan_out(o.out);
    if (!local) return std::unexpected(local.error());
    std::set<std::string> versions;
    const std::string first_archive(server_contract::first_install_archive_name);
    // A version folder is recognised by its first-install archive; an archive at OUT's top level
    // gives the empty folder.
    for (const auto& [path, facts] : *local)
        if (path == first_archive || path.ends_with("/" + first_archive)) versions.insert(*version_folder_of(path));

    ListFolder lists;
    if (lists.path.empty()) return fail("cannot make a temporary folder");
    Rclone rclone(o.rclone, lists.path);
    const std::string state_file = remote_path(o.remote, state_file_name);
    bool first = false;
    // first is true when rclone found no state file; the plan is then made against an empty state,
    // so every file is sent.
    auto state_text_read = rclone.cat(state_file, first);
    if (!state_text_read) return std::unexpected(state_text_read.error());
    auto last = read_state(first ? "" : *state_text_read);
    if (!last) return std::unexpected(last.error());

    PublishPlan plan = plan_publish(*local, versions, *last);
    std::cout << (o.dry_run ? "would publish " : "publishing ") << o.out.string() << " to " << o.remote
              << (first ? " (first publish)" : "") << ":\n"
              << plan_text(plan) << std::flush;
    // A dry run stops after printing; only the cat above has touched the remote.
    if (o.dry_run) return plan;

    std::vector<std::string> versioned, other;
    // Files that no document names yet are split by whether they are version files, to give those
    // the immutable header; any other new file gets no-cache.
    for (const auto& path : plan.files_first) (version_folder_of(path) ? versioned : other).push_back(path);
    if (auto sent = rclone.copy(o.out, o.remote, versioned, versioned_cache); !sent)
        return std::unexpected(sent.error());
    if (auto sent = rclone.copy(o.out, o.remote, other, changing_cache); !sent) return std::unexpected(sent.error());
    if (auto sent = rclone.replace_documents(o.out, o.remote, plan.documents); !sent)
        return std::unexpected(sent.error());
    if (auto removed = rclone.remove(o.remote, plan.removals); !removed) return std::unexpected(removed.error());
    // plan.next also holds files the plan left on the remote beyond OUT's, so the next publish
    // still knows they are there.
    if (auto put = rclone.put(state_text(plan.next), state_file); !put) return std::unexpected(put.error());
    std::cout << "published\n";
    return plan;
}

}  // namespace quorvel::site
