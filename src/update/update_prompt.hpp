#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::update {

/// The yes/no dialog that offers a newer version.
struct UpdatePrompt {
    std::string title;
    std::string message;
};

/// The most of the release notes a dialog shows, in characters.
inline constexpr std::size_t max_shown_notes = 4000;

/// The notes as a dialog can show them: they are not signed, so line breaks and tabs stay while
/// other control characters and the bidirectional embeddings, overrides and isolates (which can
/// make text read other than it is) go, and notes longer than `max_shown_notes` characters are cut
/// there with "…".
std::string shown_notes(std::string_view notes);

/// "A new version of <product> is available! " and "<product> <offered> is now available -- you
/// have <current>.\n\nWould you like to install it now?\n\nRelease Notes:\n<notes>", the notes
/// as `shown_notes` gives them.
UpdatePrompt make_update_prompt(std::string_view product_name, std::string_view offered_version,
                                std::string_view current_version, std::string_view notes);

}  // namespace quorvel::update
