/*
 * Turns the update manifest's JSON into an UpdateOffer when it announces a version newer than the
 * running one. The body's nesting depth is checked first, and then it is parsed without
 * exceptions. The top-level version, notes and pub_date are validated before the newer-than test,
 * so a malformed manifest fails even when it offers nothing new. read_package then takes the url,
 * signature and elevated flag from the first matching `platforms` entry, or from the top level
 * when there is no `platforms`.
 */
#include "update/update_manifest.hpp"

#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "base/json_depth.hpp"
#include "server_contract/https_address.hpp"
#include "update/rfc3339.hpp"

namespace quorvel::update {
namespace {

using nlohmann::json;

// nlohmann's reader and destructor recurse once per level: a hostile manifest of a million "["
// would overflow the stack. Real manifests are three levels deep.
constexpr std::size_t max_depth = 32;

// A member that may be absent or null; present, it must be a string.
Result<std::optional<std::string>> optional_text(const json& object, const char* name) {
    // Absent and null are treated alike, so `"notes": null` reads as no notes.
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) return fail(std::string("the update manifest's `") + name + "` is not a text");
    return it->get<std::string>();
}

// Takes the offer by value with version, notes and manifest key already set, then adds url,
// signature and elevated flag. The first missing or malformed field ends it with that field's own
// error.
Result<UpdateOffer> read_package(const json& entry, UpdateOffer offer) {
    auto url = optional_text(entry, "url");
    if (!url) return std::unexpected(url.error());
    if (!*url) return fail("the update manifest has no `url`");
    // The package is never fetched in clear text, whatever the manifest says.
    if (!server_contract::is_https_address(url->value()))
        return fail("the update package address is not https: " + url->value());
    offer.url = url->value();

    auto signature = optional_text(entry, "signature");
    if (!signature) return std::unexpected(signature.error());
    if (!*signature) return fail("the update manifest has no `signature`");
    // The manifest carries the whole signature file in base64. It is only parsed here, not checked
    // against any package bytes.
    auto signature_file = base64::decode(signature->value());
    if (!signature_file) return fail("the update manifest's `signature` is not base64");
    auto read = read_signature(*signature_file);
    if (!read) return std::unexpected(read.error());
    offer.signature = *read;

    // An absent or null flag leaves with_elevated_task false.
    if (auto it = entry.find("with_elevated_task"); it != entry.end() && !it->is_null()) {
        if (!it->is_boolean()) return fail("the update manifest's `with_elevated_task` is not true or false");
        offer.with_elevated_task = it->get<bool>();
    }
    return offer;
}

}  // namespace

Result<std::optional<UpdateOffer>> read_update_manifest(std::string_view body, std::string_view platform_key,
                                                        const SemanticVersion& current) {
    const std::string keys[] = {std::string(platform_key)};
    return read_update_manifest(body, keys, current);
}

Result<std::optional<UpdateOffer>> read_update_manifest(std::string_view body, std::span<const std::string> keys,
                                                        const SemanticVersion& current) {
    // An empty key list is refused here because keys.back() below needs at least one key.
    if (keys.empty()) return fail("the update manifest was read for no platform");
    // Depth is checked on the raw text, because the parse itself is what recurses.
    if (json_nests_deeper_than(body, max_depth)) return fail("the update manifest is nested too deeply");
    json manifest = json::parse(body, nullptr, false);
    if (manifest.is_discarded()) return fail("the update manifest is not valid JSON");
    if (!manifest.is_object()) return fail("the update manifest is not a JSON object");

    // `name` is consulted only when `version` is absent or null. A `version` that is not a string
    // fails without trying `name`.
    auto version_text = optional_text(manifest, "version");
    if (!version_text) return std::unexpected(version_text.error());
    if (!*version_text) {
        version_text = optional_text(manifest, "name");
        if (!version_text) return std::unexpected(version_text.error());
        if (!*version_text) return fail("the update manifest has no `version`");
    }
    auto version = parse_semantic_version(version_text->value());
    if (!version) return std::unexpected(version.error());

    auto notes = optional_text(manifest, "notes");
    if (!notes) return std::unexpected(notes.error());
    auto pub_date = optional_text(manifest, "pub_date");
    if (!pub_date) return std::unexpected(pub_date.error());
    if (*pub_date && !is_rfc3339_date_time(pub_date->value()))
        return fail("the update manifest's `pub_date` is not a date-time: " + pub_date->value());

    // An equal or older version offers nothing. For example, 1.4.0 against a current 1.4.0 gives
    // nothing, and so does 1.4.0+b2 against 1.4.0+b1, since build metadata does not count.
    if (compare_precedence(*version, current) <= 0) return std::nullopt;

    UpdateOffer offer;
    offer.version = version_text->value();
    offer.notes = notes->value_or("");
    const json* entry = &manifest;
    // This default stays when there is no `platforms`: the top-level fields are then read as the
    // package of the last key.
    offer.manifest_key = keys.back();
    if (auto platforms = manifest.find("platforms"); platforms != manifest.end() && !platforms->is_null()) {
        if (!platforms->is_object()) return fail("the update manifest's `platforms` is not an object");
        auto it = platforms->end();
        // Keys are tried in order, and the first one present wins. With keys {"a","b"} both
        // present, "a" is used.
        for (const auto& key : keys) {
            it = platforms->find(key);
            if (it != platforms->end()) {
                offer.manifest_key = key;
                break;
            }
        }
        if (it == platforms->end()) {
            std::string wanted = keys.front();
            // Joins the wanted keys for the error: {a,b,c} gives "a, b or c", {a,b} gives "a or
            // b", and one key gives just "a".
            for (std::size_t i = 1; i < keys.size(); ++i) wanted += (i + 1 == keys.size() ? " or " : ", ") + keys[i];
            return fail("the update manifest has no package for " + wanted);
        }
        if (!it->is_object())
            return fail("the update manifest's entry for " + offer.manifest_key + " is not an object");
        entry = &*it;
    }
    auto package = read_package(*entry, std::move(offer));
    if (!package) return std::unexpected(package.error());
    return std::optional<UpdateOffer>(std::move(*package));
}

}  // namespace quorvel::update
