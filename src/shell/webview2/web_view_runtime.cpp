/*
 * Builds the ordered list of places the web view runtime may be loaded from, judges runtime
 * versions and words the start failure shown to the player. Candidate paths are built with joined,
 * and a candidate's version comes from a folder's last name. Version checks parse four
 * dot-separated numbers and compare them in order. Nothing here reads the registry or loads a
 * library: the registrations and overrides arrive already read.
 */
#include "shell/webview2/web_view_runtime.hpp"

#include <array>
#include <charconv>

namespace quorvel::shell {
namespace {

constexpr std::string_view runtime_library = "EBWebView\\x64\\EmbeddedBrowserWebView.dll";

std::string joined(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && !path.ends_with('\\') && !path.ends_with('/')) path += '\\';
    return path + std::string(name);
}

// The folder's last name: "…\Application\120.0.2210.144\" gives "120.0.2210.144".
std::string_view last_name(std::string_view folder) {
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.remove_suffix(1);
    // Trailing separators are already trimmed, so a folder with no separator left is returned
    // whole.
    auto slash = folder.find_last_of("\\/");
    return slash == std::string_view::npos ? folder : folder.substr(slash + 1);
}

std::optional<std::array<unsigned, 4>> version_numbers(std::string_view version) {
    std::array<unsigned, 4> numbers{};
    const char* at = version.data();
    const char* end = version.data() + version.size();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) {
            if (at == end || *at != '.') return std::nullopt;
            ++at;
        }
        // Each part must be a non-empty run of digits that fits an unsigned. "120.0" fails at the
        // missing third number, and "1.2.3.4.5" fails below because text is left over.
        auto [next, error] = std::from_chars(at, end, numbers[i]);
        if (error != std::errc() || next == at) return std::nullopt;
        at = next;
    }
    if (at != end) return std::nullopt;
    return numbers;
}

}  // namespace

bool is_installed_runtime_version(std::string_view version) { return !version.empty() && version != "0.0.0.0"; }

bool is_recent_enough_runtime(std::string_view version) {
    auto numbers = version_numbers(version);
    // The arrays compare number by number, so 120.0.2210.144 passes on its first number alone;
    // text that does not parse gives no numbers and counts as too old.
    return numbers && *numbers >= *version_numbers(custom_schemes_runtime_version);
}

std::vector<RuntimeCandidate> web_view_runtime_candidates(std::string_view program_folder,
                                                          std::span<const RuntimeRegistration> registrations,
                                                          const RuntimeOverrides& overrides) {
    std::vector<RuntimeCandidate> candidates{
        {RuntimeCandidate::Kind::loader, joined(program_folder, "WebView2Loader.dll"), {}}};
    // A browser folder given to every web view replaces the search for an installed runtime.
    if (overrides.browser_folder && !overrides.browser_folder->empty()) {
        // A given browser folder yields no version, and no registration is looked at.
        candidates.push_back(
            {RuntimeCandidate::Kind::installed, joined(*overrides.browser_folder, runtime_library), {}});
        return candidates;
    }
    for (const auto& registration : registrations) {
        // An uninstall leaves "0.0.0.0" behind, and may leave the folder value too.
        if (registration.version && !is_installed_runtime_version(*registration.version)) continue;
        // Reached with an installed pv or with no pv at all. A version folder wins, and its last
        // name becomes the candidate's version.
        if (registration.version_folder && !registration.version_folder->empty()) {
            const std::string& folder = *registration.version_folder;
            candidates.push_back(
                {RuntimeCandidate::Kind::installed, joined(folder, runtime_library), std::string(last_name(folder))});
            continue;
        }
        // With neither a version folder nor a pv, there is no path to build.
        if (!registration.version) continue;
        const std::string& version = *registration.version;
        candidates.push_back({RuntimeCandidate::Kind::installed,
                              joined(joined(registration.application_folder, version), runtime_library), version});
    }
    return candidates;
}

std::string start_failure_text(StartFailure failure, std::string_view product, std::string_view detail) {
    const std::string name(product);
    const std::string get_it =
        " Descárguelo de https://developer.microsoft.com/microsoft-edge/webview2/ (el instalador «Evergreen») "
        "y vuelva a abrir " +
        name + ".";
    switch (failure) {
        case StartFailure::no_runtime:
            return name + " necesita Microsoft Edge WebView2 Runtime, que no está instalado en este equipo." + get_it;
        case StartFailure::old_runtime:
            return name + " necesita Microsoft Edge WebView2 Runtime " + std::string(custom_schemes_runtime_version) +
                   " o posterior, y la versión instalada es anterior." + get_it;
        case StartFailure::other: break;
    }
    // StartFailure::other leaves the switch and lands here, with the caller's detail appended.
    return name + " no pudo abrir su ventana: " + std::string(detail);
}

}  // namespace quorvel::shell
