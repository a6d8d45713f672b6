#pragma once
#include <string>
#include <string_view>

namespace quorvel::update {

/// The yes/no dialog that offers a newer version.
struct UpdatePrompt {
    std::string title;
    std::string message;
};

/// "A new version of <product> is available! " and "<product> <offered> is now available -- you
/// have <current>.\n\nWould you like to install it now?\n\nRelease Notes:\n<notes>".
UpdatePrompt make_update_prompt(std::string_view product_name, std::string_view offered_version,
                                std::string_view current_version, std::string_view notes);

}  // namespace quorvel::update
