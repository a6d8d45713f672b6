#pragma once
#include <filesystem>
#include <string>

#include "base/error.hpp"
#include "zip/zip_writer.hpp"

// `quorvel-site build SITE OUT`: the whole tree the content server serves.

namespace quorvel::site {

struct BuildOptions {
    std::filesystem::path site;
    std::filesystem::path out;
    std::string content_host;  // replaces site.json's when not empty
    zip::Method method = zip::Method::deflate;
};

/// Writes each key's profile under OUT/launchs/, each version's primermod.zip,
/// actualizarmodpack.zip and files.txt under the folder its `web` address names, and the site's
/// static folder as it is. OUT must be absent, empty, or an earlier build (which is replaced).
/// The same input gives byte-identical output. Prints one line per file written.
Result<> build_site(const BuildOptions& options);

}  // namespace quorvel::site
