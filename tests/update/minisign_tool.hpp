/*
 * Test helpers for the minisign tests: binary file reading and writing, a key pair made by running
 * the minisign tool in a folder and used to sign through that tool, and a temporary folder removed
 * on destruction. MinisignKey keeps its files inside its own folder, so several keys can live side
 * by side in one TemporaryFolder.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/base64.hpp"

namespace quorvel::test {

namespace fs = std::filesystem;

inline std::string read_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    // Reads in binary mode, so NULs and carriage returns come back unchanged; a missing file gives
    // an empty string.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void write_text(const fs::path& path, const std::string& bytes) {
    // Creates missing parent folders first, so a path under a new folder can be written directly.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

/// A key pair made by the minisign tool (no password) in `folder`, and signatures made with it.
class MinisignKey {
public:
    explicit MinisignKey(fs::path folder) : folder_(std::move(folder)) {
        fs::create_directories(folder_);
        // -W makes a key without a password, so signing later needs no input.
        run("minisign -G -W -p " + quoted(public_file()) + " -s " + quoted(secret_file()));
    }

    fs::path public_file() const { return folder_ / "key.pub"; }
    fs::path secret_file() const { return folder_ / "key.sec"; }
    std::string public_text() const { return read_text(public_file()); }
    std::string public_base64() const { return base64::encode(public_text()); }

    /// Signs `file` into "<file>.minisig" (prehashed unless `legacy`) and returns its text.
    std::string sign(const fs::path& file, bool legacy = false,
                     const std::string& trusted = "timestamp:1 file:x") const {
        run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(secret_file()) + " -m " + quoted(file) +
            " -t " + quoted(trusted));
        // The tool writes its signature beside the signed file, under the file's name plus
        // ".minisig".
        return read_text(file.string() + ".minisig");
    }

    static void run(const std::string& command) {
        // Output is discarded and input comes from /dev/null so the tool can never wait on a
        // terminal; a nonzero exit status fails the test and names the command.
        ASSERT_EQ(std::system((command + " >/dev/null 2>&1 </dev/null").c_str()), 0) << command;
    }

private:
    static std::string quoted(const fs::path& path) {
        std::string text(1, '\'');
        // Wraps the path in single quotes for the shell.
        return text.append(path.string()).append(1, '\'');
    }
    fs::path folder_;
};

/// A fresh temporary folder, removed with the object.
struct TemporaryFolder {
    fs::path path;
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "quorvel-update-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern's buffer must be writable,
        // which data() gives.
        path = mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        // The error_code form keeps the destructor from throwing when removal fails.
        fs::remove_all(path, ignored);
    }
};

}  // namespace quorvel::test
