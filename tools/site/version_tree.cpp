/*
 * Walks a version folder and records, by relative path, each allowed regular file with its size,
 * executable flag and content hash, and each folder. scan_tree checks every entry against the
 * launcher's naming rules through the walker's callback and collects the problems instead of
 * stopping at the first, then reports them together; digest_of streams each file into the hash.
 */
#include "version_tree.hpp"

#include <sodium.h>

#include <fstream>
#include <vector>

#include "plain_tree.hpp"
#include "platform/replacement_names.hpp"
#include "server_contract/instance_layout.hpp"
#include "site_names.hpp"

namespace quorvel::site {
namespace {

namespace fs = std::filesystem;

const std::string marker_path(server_contract::version_marker);
const std::string game_launcher(server_contract::game_launcher);
const std::string game_folder(server_contract::game_folder);

Result<std::string> digest_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read " + file.string());
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
    std::vector<char> buffer(1 << 16);
    // A final short read sets failbit but leaves gcount above zero, so the tail is still hashed;
    // the next read yields zero and ends the loop.
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                  std::size_t(in.gcount()));
    // bad() separates a real read error from the end of the file, which the loop always reaches.
    if (in.bad()) return fail("cannot read " + file.string());
    // The digest stays as raw bytes, not hex.
    std::string hash(crypto_generichash_BYTES, '\0');
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(hash.data()), hash.size());
    return hash;
}

}  // namespace

Result<VersionTree> scan_tree(const fs::path& folder, const fs::path& site_folder) {
    // libsodium must start before hashing; a repeated call returns 1, which passes.
    if (sodium_init() < 0) return fail("the hashing library could not start");
    VersionTree tree;
    std::vector<std::string> problems;
    Result<> read = {};
    auto walked = walk_plain_tree(folder, site_folder, problems, [&](const PlainEntry& e) {
        if (auto problem = file_name_problem(e.relative)) {
            problems.push_back(e.shown + ": " + *problem);
            return false;
        }
        if (server_contract::names_launcher_own_file(e.relative)) {
            problems.push_back(e.shown + ": the launcher keeps a file of this name in the instance folder for itself");
            return false;
        }
        // Left by an interrupted write as far as the launcher can tell: it removes such a file.
        if (platform::replacement_temporary_owner(fs::path(e.relative).filename().string())) {
            problems.push_back(e.shown + ": the launcher takes this name for a temporary file it left, and removes it");
            return false;
        }
        if (fs::is_directory(e.status)) {
            tree.folders.insert(e.relative);
            return true;
        }
        if (e.relative == marker_path) {
            problems.push_back(e.shown + ": the version marker is written by the build from the version's name");
            // Reported as a problem, but neither hashed nor kept in the tree.
            return true;
        }
        auto digest = digest_of(e.entry.path());
        if (!digest) {
            // Only the first read failure is kept, and it is returned before any naming problems.
            if (read) read = std::unexpected(digest.error());
            return true;
        }
        bool executable = (e.status.permissions() &
                           (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
        // Any execute bit marks a file executable, and the game launcher is always marked.
        tree.files[e.relative] = {e.entry.path(), e.entry.file_size(), executable || e.relative == game_launcher,
                                  *digest};
        return true;
    });
    if (!walked) return std::unexpected(walked.error());
    if (!read) return std::unexpected(read.error());
    if (!tree.files.contains(game_launcher)) problems.emplace_back("mc.exe is missing (the launcher starts it)");
    // The build puts the version marker in it, and the launcher hands it to the game as its folder.
    if (tree.files.contains(game_folder))
        problems.emplace_back("minecraft is a file; it must be the game's folder, which holds the version marker");
    if (!problems.empty()) {
        std::string text = "the version folder " + folder.string() + " cannot be sent to the launcher:";
        for (const auto& problem : problems) text += "\n  " + problem;
        return fail(text);
    }
    // Added only after the checks, so the game's folder is listed even when the version folder
    // lacks it.
    tree.folders.insert("minecraft");
    return tree;
}

}  // namespace quorvel::site
