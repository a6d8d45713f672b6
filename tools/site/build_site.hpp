#pragma once
#include <filesystem>
#include <string>
#include <vector>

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

struct BuildReport {
    std::vector<std::string> warnings;  // what players would meet that the build allows
    std::vector<std::string> kept;      // files in OUT an earlier build did not write, left as they were
};

/// The file in OUT listing what the build wrote; not part of the served tree.
inline constexpr const char* build_record_name = ".quorvel-site-build";

/// Writes each key's profile under OUT/launchs/, each version's primermod.zip,
/// actualizarmodpack.zip and files.txt under the folder its `web` address names, the site's
/// static folder as it is, and the record of what it wrote. OUT must be absent, empty, or an
/// earlier build, of which only what that build wrote is removed: anything else stays, and is
/// named (refused when the build would write over it). The same input gives byte-identical
/// output. Prints each file as it is written (a big one also before it is compressed), then the
/// kept files and the warnings.
Result<BuildReport> build_site(const BuildOptions& options);

}  // namespace quorvel::site
