#pragma once
// Helpers the fuzz targets share: a private temporary folder per process, file reading and
// writing, a quiet console, and a check that stops the run with a message libFuzzer reports.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>

#include "runtime/console.hpp"

namespace quorvel::fuzz {

/// The launcher's console lines are of no use in a run of millions of inputs: they are dropped
/// (standard error stays open, for the message of a broken invariant).
inline void quiet_console() {
    struct Dropped final : console::Sink {
        void write_line(console::Stream, std::string_view) override {}
        void redraw_open_line(std::string_view) override {}
        void end_open_line() override {}
    };
    static Dropped dropped;
    [[maybe_unused]] static const bool installed = (console::install_sink(dropped), true);
}

/// Ends the run as a finding when `holds` is false.
inline void check(bool holds, std::string_view what) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

/// A fresh folder under the system's temporary folder, removed when the process ends normally.
inline const std::filesystem::path& sandbox() {
    static const std::filesystem::path root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(sandbox(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return root;
}

/// Empties `folder` (creating it when missing).
inline void reset_folder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
}

inline void write_file(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace quorvel::fuzz
