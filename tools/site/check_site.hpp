#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.hpp"

// `quorvel-site check SITE`: what a build of the site would serve, without writing it.

namespace quorvel::site {

struct CheckReport {
    std::vector<std::string> keys;      // per key: its version, profile address and instance folder
    std::vector<std::string> versions;  // per version: its archives' contents and what its update changes
    std::vector<std::string> warnings;  // the build's, and the page's fixed addresses missing from static/
};

/// Refuses what `build` refuses, with the same texts; otherwise reports the site. Prints nothing.
Result<CheckReport> check_site(const std::filesystem::path& site_folder, const std::string& content_host_override);

/// The report as the command prints it.
std::string check_text(const CheckReport& report);

}  // namespace quorvel::site
