#include "version_tree.hpp"

#include <sodium.h>

#include <fstream>
#include <vector>

#include "site_names.hpp"

namespace quorvel::site {
namespace {

namespace fs = std::filesystem;

Result<std::string> digest_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read " + file.string());
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
    std::vector<char> buffer(1 << 16);
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                  std::size_t(in.gcount()));
    if (in.bad()) return fail("cannot read " + file.string());
    std::string hash(crypto_generichash_BYTES, '\0');
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(hash.data()), hash.size());
    return hash;
}

}  // namespace

Result<VersionTree> scan_tree(const fs::path& folder) {
    if (sodium_init() < 0) return fail("the hashing library could not start");
    VersionTree tree;
    std::vector<std::string> problems;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        const std::string relative = entry.path().lexically_relative(folder).generic_string();
        if (auto problem = file_name_problem(relative)) {
            problems.push_back(relative + ": " + *problem);
            if (entry.is_directory()) it.disable_recursion_pending();
            continue;
        }
        auto status = entry.symlink_status();
        if (fs::is_symlink(status)) {
            problems.push_back(relative + ": a symbolic link (archives hold plain files only)");
        } else if (fs::is_directory(status)) {
            tree.folders.insert(relative);
        } else if (fs::is_regular_file(status)) {
            if (relative == marker_path) {
                problems.push_back(relative + ": the version marker is written by the build from the version's name");
                continue;
            }
            auto digest = digest_of(entry.path());
            if (!digest) return std::unexpected(digest.error());
            bool executable =
                (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
                fs::perms::none;
            tree.files[relative] = {entry.path(), entry.file_size(), executable || relative == game_launcher, *digest};
        } else {
            problems.push_back(relative + ": not a regular file");
        }
    }
    if (error) return fail("cannot read the folder " + folder.string() + ": " + error.message());
    if (!tree.files.contains(game_launcher)) problems.emplace_back("mc.exe is missing (the launcher starts it)");
    if (!problems.empty()) {
        std::string text = "the version folder " + folder.string() + " cannot be sent to the launcher:";
        for (const auto& problem : problems) text += "\n  " + problem;
        return fail(text);
    }
    tree.folders.insert("minecraft");
    return tree;
}

}  // namespace quorvel::site
