#include "profile/set_button_text.hpp"
#include "runtime/main_window.hpp"

namespace quorvel::profile {

void set_button_text(std::string_view text) {
    auto row = main_window().begin_row();
    // A refused send is reported by the row itself; the play flow goes on without the label.
    (void)row.send("change", text);
}

}  // namespace quorvel::profile
