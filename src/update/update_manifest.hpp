#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "update/minisign.hpp"
#include "update/semantic_version.hpp"

namespace quorvel::update {

/// What the manifest offers this platform when its version is newer than ours.
struct UpdateOffer {
    std::string version;       // as the manifest writes it
    std::string notes;         // empty when the manifest has none
    std::string url;           // always https
    std::string manifest_key;  // the `platforms` key the package was read from, or this platform's own
    Signature signature;
    bool with_elevated_task = false;
};

/// Reads the manifest `body` (one JSON object: `version` or `name`, `notes`, `pub_date`,
/// `platforms`, `url`, `signature`, `with_elevated_task`). Nothing when its version is not newer
/// than `current`; the package fields come from the first `platforms` entry among `keys` when
/// `platforms` is there, else from the top level (read as the entry of the last key, this
/// platform's own). Fails with a sentence naming the field.
Result<std::optional<UpdateOffer>> read_update_manifest(std::string_view body, std::span<const std::string> keys,
                                                        const SemanticVersion& current);
/// The same with one key.
Result<std::optional<UpdateOffer>> read_update_manifest(std::string_view body, std::string_view platform_key,
                                                        const SemanticVersion& current);

}  // namespace quorvel::update
