/*
 * Signs a launcher package with a minisign secret key and records it in the launcher's update
 * manifest. sign_update reads the package's facts, settles its version and address, and validates
 * the entry. Only then does it read the key and sign the prehashed file, with a trusted comment
 * that binds file, version and platform. It copies the package into `out`, merges its entry into
 * update.json and writes PACKAGE.minisig beside the copy. write_manifest also re-validates through
 * entry_problem, so the two share one set of rules.
 */
#include "sign_update.hpp"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <regex>

#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "package_facts.hpp"
#include "server_contract/https_address.hpp"

namespace quorvel::site {
namespace {

// regex_match must cover the whole string: "1.5.0" and "1.5.0-rc.1+build.7" match, but "v1.5.0"
// and "01.5.0" (a leading zero) do not.
const std::regex semantic_version(
    R"((0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?(\+[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?)");
// Accepts "T", "t" or a blank between date and time, optional fractions of a second, and "Z" or an
// offset such as "+02:00"; it checks only the digits' layout.
const std::regex rfc3339(R"(\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2}))");

std::string platform_list() {
    std::string text;
    // Joins the keys with ", " and no leading separator, for the error text.
    for (std::string_view key : update_platforms) text += (text.empty() ? "" : ", ") + std::string(key);
    return text;
}

// Why the manifest cannot carry `entry` (its signature aside), or nothing.
std::optional<std::string> entry_problem(const UpdateEntry& entry) {
    // The checks run in this order, and only the first failing one is reported.
    if (!std::regex_match(entry.version, semantic_version))
        return "the version \"" + entry.version + "\" is not a semantic version (for example 1.5.0)";
    if (!std::regex_match(entry.pub_date, rfc3339))
        return "the date \"" + entry.pub_date + "\" is not an RFC 3339 date-time (for example 2025-03-01T12:00:00Z)";
    if (std::find(update_platforms.begin(), update_platforms.end(), entry.platform) == update_platforms.end())
        return "the platform \"" + entry.platform + "\" is not one the launcher looks up; give one of " +
               platform_list();
    if (!server_contract::is_https_address(entry.url)) return "the package address \"" + entry.url + "\" is not https";
    return std::nullopt;
}

Result<std::string> read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot read " + path.string());
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // bad() catches a read error partway through; reaching end of file is not an error here.
    if (in.bad()) return fail("cannot read " + path.string());
    return text;
}

}  // namespace

std::string trusted_comment(std::int64_t timestamp, const std::string& file_name, const std::string& version,
                            const std::string& platform) {
    // For example (1700000000, "q.AppImage", "1.5.0", "linux-x86_64") gives
    // "timestamp:1700000000\tfile:q.AppImage\tversion:1.5.0\tplatform:linux-x86_64".
    return "timestamp:" + std::to_string(timestamp) + "\tfile:" + file_name + "\tversion:" + version +
           "\tplatform:" + platform;
}

Result<update::Signature> sign_file(const SecretKey& key, const std::filesystem::path& file,
                                    const std::string& trusted_comment) {
    if (sodium_init() < 0) return fail("the signature library could not start");
    // The file's prehashed message is signed rather than its bytes, which is what `prehashed =
    // true` records.
    auto hash = update::signed_message(file, true);
    if (!hash) return std::unexpected(hash.error());
    update::Signature signature;
    signature.prehashed = true;
    signature.key_id = key.key_id;
    signature.trusted_comment = trusted_comment;
    crypto_sign_detached(signature.signature.data(), nullptr, reinterpret_cast<const unsigned char*>(hash->data()),
                         hash->size(), key.key.data());
    // The global signature covers the 64 signature bytes followed by the trusted comment, so the
    // comment cannot be altered without breaking it.
    std::string global(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
    global += trusted_comment;
    crypto_sign_detached(signature.global_signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(global.data()), global.size(), key.key.data());
    return signature;
}

Result<> write_manifest(const std::filesystem::path& manifest, const UpdateEntry& entry) {
    if (auto problem = entry_problem(entry)) return fail(*problem);

    nlohmann::ordered_json document;
    if (std::ifstream in(manifest, std::ios::binary); in) {
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Parsing without exceptions turns bad JSON into a discarded value, which fails is_object,
        // so an unreadable manifest is simply replaced.
        auto existing = nlohmann::ordered_json::parse(text, nullptr, false);
        // Only a manifest for the same version with a platforms object is kept; any other starts
        // empty, dropping the older version's platforms.
        if (existing.is_object() && existing.value("version", "") == entry.version && existing.contains("platforms") &&
            existing["platforms"].is_object())
            document = std::move(existing);
    }
    document["version"] = entry.version;
    document["notes"] = entry.notes;
    document["pub_date"] = entry.pub_date;
    if (!document.contains("platforms")) document["platforms"] = nlohmann::ordered_json::object();
    // The entry replaces any earlier one for this platform; the signature text is stored
    // base64-encoded.
    document["platforms"][entry.platform] = {{"signature", base64::encode(entry.signature)}, {"url", entry.url}};

    std::error_code error;
    if (manifest.has_parent_path()) std::filesystem::create_directories(manifest.parent_path(), error);
    std::ofstream out(manifest, std::ios::binary | std::ios::trunc);
    out << document.dump(2) << "\n";
    out.close();
    // An error from create_directories surfaces only here, after the write is tried.
    if (error || !out) return fail("cannot write " + manifest.string());
    return {};
}

Result<> sign_update(const SignOptions& o) {
    auto facts = read_package_facts(o.package);
    if (!facts) return std::unexpected(facts.error());
    // The kind check applies only to known platforms; an unknown one is caught by entry_problem
    // below with the list of valid keys.
    if (std::find(update_platforms.begin(), update_platforms.end(), o.platform) != update_platforms.end() &&
        !kind_fits(facts->kind, o.platform))
        return fail("the package " + o.package.filename().string() + " is " + kind_name(facts->kind) +
                    ", and a launcher reading " + o.platform + " installs " + kinds_for(o.platform) +
                    " only; give the --platform that fits it");
    if (facts->kind == PackageKind::deb && facts->architecture != "amd64" && facts->architecture != "all")
        return fail("the Debian package is built for \"" + facts->architecture +
                    "\", and the launcher's keys are for x86_64 (amd64)");
    std::string version = o.version;
    std::string unchecked;
    // A version the package records, converted by as_semantic, wins when none is given; a
    // different given version fails. For example, a given "1.6.0" against a recorded "1.5.0"
    // fails.
    if (facts->version) {
        const std::string recorded = as_semantic(facts->kind, *facts->version);
        if (version.empty()) version = recorded;
        if (version != recorded)
            return fail("the package says it is version " + recorded + " (\"" + *facts->version + "\"), not " +
                        version +
                        "; offered as another version, it would be offered again on every run of the launcher it "
                        "installs");
    } else if (version.empty()) {
        // With no recorded version, one must be given; facts->unread says why it could not be
        // read.
        return fail("give the package's version with --version: " + facts->unread);
    } else {
        // A given but unverifiable version is allowed, and the report notes it at the end.
        unchecked = facts->unread;
    }

    const std::string file_name = o.package.filename().string();
    std::string url = o.url;
    if (url.empty() && !o.content_host.empty()) url = "https://" + o.content_host + "/launcher/" + file_name;
    if (url.empty()) return fail("give the package's address with --url, or --content-host to put it under /launcher/");
    UpdateEntry entry{version, o.notes, o.pub_date.empty() ? now_rfc3339() : o.pub_date, o.platform, url, ""};
    // All checks on the entry happen before the key is read or anything is signed or written.
    if (auto problem = entry_problem(entry)) return fail(*problem);
    // The trusted comment's fields are split at blanks and tabs, and it is one line.
    if (file_name.find_first_of(" \t\r\n") != std::string::npos)
        return fail("the package's file name \"" + file_name +
                    "\" holds a blank, a tab or a line break, which would split the signature's fields");

    auto key_text = read_text(o.secret_key);
    if (!key_text)
        return fail("cannot read the secret key " + o.secret_key.string() + " (make one with quorvel-site keygen)");
    auto key = read_secret_key(*key_text);
    if (!key) return fail(o.secret_key.string() + ": " + key.error().text);

    // Unix seconds, the timestamp field of the trusted comment.
    const auto timestamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto signature = sign_file(*key, o.package, trusted_comment(timestamp, file_name, version, o.platform));
    if (!signature) return std::unexpected(signature.error());
    entry.signature = update::write_signature(*signature, "signature from quorvel-site secret key");

    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(o.out, error);
    const fs::path copy = o.out / file_name;
    // When `out` already holds this very file (equivalent paths), it is not copied onto itself; a
    // missing or different file is copied, overwriting.
    if (!fs::exists(copy, error) || !fs::equivalent(copy, o.package, error)) {
        fs::copy_file(o.package, copy, fs::copy_options::overwrite_existing, error);
        if (error) return fail("cannot copy the package to " + copy.string() + ": " + error.message());
    }
    const fs::path manifest = o.out / "update.json";
    // The manifest is written before the signature file; a failure here leaves no .minisig.
    if (auto written = write_manifest(manifest, entry); !written) return written;
    const fs::path signature_file = copy.string() + ".minisig";
    std::ofstream out(signature_file, std::ios::binary | std::ios::trunc);
    out << entry.signature;
    out.close();
    if (!out) return fail("cannot write " + signature_file.string());
    std::cout << "package: " << copy.string() << "\n"
              << "signature: " << signature_file.string() << "\n"
              << "manifest: " << manifest.string() << " (" << o.platform << ", " << version << ")\n";
    if (!unchecked.empty())
        std::cout << "note: the version " << version << " was not checked against the package: " << unchecked << "\n";
    std::cout << "it is served at " << url << " once the site is built and published\n";
    return {};
}

std::string now_rfc3339() {
    using namespace std::chrono;
    // Flooring to seconds and then to days splits the time into a calendar date and the seconds
    // within the day, printed in UTC with "Z", for example "2025-03-01T12:00:00Z".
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
