/*
 * Builds the ordered list of libraries the web view may start from: the loader beside the program
 * always comes first, then one installed runtime library per registration whose version is real,
 * in the registrations' order.
 */
#include "shell/web_view_runtime.hpp"

namespace quorvel::shell {
namespace {

std::string joined(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // A backslash is added only when the folder is non-empty and ends in no separator, so "C:\App"
    // and "C:\App\" both give "C:\App\name", and an empty folder gives the bare name.
    if (!path.empty() && !path.ends_with('\\') && !path.ends_with('/')) path += '\\';
    return path + std::string(name);
}

}  // namespace

bool is_installed_runtime_version(std::string_view version) { return !version.empty() && version != "0.0.0.0"; }

std::vector<RuntimeCandidate> web_view_runtime_candidates(std::string_view program_folder,
                                                          std::span<const RuntimeRegistration> registrations) {
    std::vector<RuntimeCandidate> candidates{
        {RuntimeCandidate::Kind::loader, joined(program_folder, "WebView2Loader.dll"), {}}};
    for (const auto& registration : registrations) {
        if (!registration.version || !is_installed_runtime_version(*registration.version)) continue;
        const std::string& version = *registration.version;
        candidates.push_back(
            {RuntimeCandidate::Kind::installed,
             joined(joined(registration.application_folder, version), "EBWebView\\x64\\EmbeddedBrowserWebView.dll"),
             version});
    }
    return candidates;
}

}  // namespace quorvel::shell
