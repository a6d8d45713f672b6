#include "sign_update.hpp"

#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>

#include <nlohmann/json.hpp>

#include "base/base64.hpp"

namespace quorvel::site {
namespace {

const std::regex semantic_version(
    R"((0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?(\+[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?)");
const std::regex rfc3339(R"(\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2}))");

}  // namespace

Result<update::Signature> sign_file(const SecretKey& key, const std::filesystem::path& file,
                                    const std::string& trusted_comment) {
    if (sodium_init() < 0) return fail("the signature library could not start");
    auto hash = update::signed_message(file, true);
    if (!hash) return std::unexpected(hash.error());
    update::Signature signature;
    signature.prehashed = true;
    signature.key_id = key.key_id;
    signature.trusted_comment = trusted_comment;
    crypto_sign_detached(signature.signature.data(), nullptr, reinterpret_cast<const unsigned char*>(hash->data()),
                         hash->size(), key.key.data());
    std::string global(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
    global += trusted_comment;
    crypto_sign_detached(signature.global_signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(global.data()), global.size(), key.key.data());
    return signature;
}

Result<> write_manifest(const std::filesystem::path& manifest, const UpdateEntry& entry) {
    if (!std::regex_match(entry.version, semantic_version))
        return fail("the version \"" + entry.version + "\" is not a semantic version (for example 1.5.0)");
    if (!std::regex_match(entry.pub_date, rfc3339))
        return fail("the date \"" + entry.pub_date +
                    "\" is not an RFC 3339 date-time (for example 2025-03-01T12:00:00Z)");
    if (entry.platform != "linux-x86_64" && entry.platform != "windows-x86_64")
        return fail("the platform \"" + entry.platform + "\" is neither linux-x86_64 nor windows-x86_64");
    if (!entry.url.starts_with("https://")) return fail("the package address \"" + entry.url + "\" is not https");

    nlohmann::ordered_json document;
    if (std::ifstream in(manifest, std::ios::binary); in) {
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto existing = nlohmann::ordered_json::parse(text, nullptr, false);
        if (existing.is_object() && existing.value("version", "") == entry.version && existing.contains("platforms") &&
            existing["platforms"].is_object())
            document = std::move(existing);
    }
    document["version"] = entry.version;
    document["notes"] = entry.notes;
    document["pub_date"] = entry.pub_date;
    if (!document.contains("platforms")) document["platforms"] = nlohmann::ordered_json::object();
    document["platforms"][entry.platform] = {{"signature", base64::encode(entry.signature)}, {"url", entry.url}};

    std::error_code error;
    if (manifest.has_parent_path()) std::filesystem::create_directories(manifest.parent_path(), error);
    std::ofstream out(manifest, std::ios::binary | std::ios::trunc);
    out << document.dump(2) << "\n";
    out.close();
    if (error || !out) return fail("cannot write " + manifest.string());
    return {};
}

std::string now_rfc3339() {
    using namespace std::chrono;
    auto now = floor<seconds>(system_clock::now());
    auto day = floor<days>(now);
    year_month_day date{day};
    hh_mm_ss time{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()), long(time.hours().count()), long(time.minutes().count()),
                  long(time.seconds().count()));
    return text;
}

}  // namespace quorvel::site
