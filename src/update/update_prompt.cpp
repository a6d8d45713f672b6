#include "update/update_prompt.hpp"

namespace quorvel::update {

UpdatePrompt make_update_prompt(std::string_view product_name, std::string_view offered_version,
                                std::string_view current_version, std::string_view notes) {
    std::string product(product_name);
    return {
        .title = "A new version of " + product + " is available! ",
        .message = product + " " + std::string(offered_version) + " is now available -- you have " +
                   std::string(current_version) + ".\n\nWould you like to install it now?\n\nRelease Notes:\n" +
                   std::string(notes),
    };
}

}  // namespace quorvel::update
