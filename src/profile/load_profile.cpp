/*
 * Loads the current game key's profile and themes the page from it. load_profile takes a ticket
 * from the shared load order before fetching, so overlapping fetches still run side by side, then
 * waits its turn before storing or sending anything; the ticket's destructor passes the turn on
 * along every return path. A missing instance shows nope's state, a failure returns its message,
 * and a fetched profile is stored, then shown by yep.
 */
#include "profile/load_profile.hpp"

#include <string>

#include "profile/current_profile.hpp"
#include "profile/fetch_profile.hpp"
#include "profile/load_order.hpp"
#include "profile/store_profile.hpp"
#include "runtime/console.hpp"
#include "runtime/current_gamekey.hpp"
#include "runtime/main_window.hpp"
#include "runtime/settings.hpp"

namespace quorvel::profile {
namespace {

std::string default_background() { return "https://" + settings::content_host() + "/backgrounds/bypass.mp4"; }

// Themes the page from `current_profile`. Lock order: `mode` (held for the whole row), then the
// other slots one at a time, then the window.
Result<> yep() {
    console::out("-----> Aqui incia yep.");
    auto& profile = current_profile();
    auto mode = profile.mode.hold();
    auto text = profile.text.get();
    auto color = profile.color.get();
    auto background = profile.background.get();

    auto row = main_window().begin_row();
    // Before the window is set, nothing is sent and theming counts as done.
    if (!row.has_window()) return {};
    if (auto sent = row.send("color", color); !sent) return sent;
    if (auto sent = row.send("background", background); !sent) return sent;
    // The button is enabled reading "Jugar" only when mode is true; otherwise it is disabled and
    // shows the profile's text.
    if (mode.value()) {
        if (auto sent = row.send("change", "Jugar"); !sent) return sent;
        return row.send("enable", "aa");
    }
    if (auto sent = row.send("change", text); !sent) return sent;
    return row.send("disable", "aa");
}

// The no-instance state; `current_profile` keeps the last good profile.
Result<> nope() {
    console::out("-----> Aqui incia nope.");
    console::out("Sin instancia");
    auto row = main_window().begin_row();
    if (!row.has_window()) return {};
    if (auto sent = row.send("disable", "aa"); !sent) return sent;
    if (auto sent = row.send("color", "white"); !sent) return sent;
    if (auto sent = row.send("background", default_background()); !sent) return sent;
    return row.send("change", "Sin Modpack");
}

}  // namespace

Result<> load_profile() {
    console::out("-----> Aqui incia JSON.");
    auto ticket = profile_load_order().take();
    auto outcome = fetch_profile(current_gamekey().get());
    ticket.wait_turn();

    if (std::holds_alternative<NotAvailable>(outcome)) return nope();
    if (auto* failed = std::get_if<Failed>(&outcome)) return fail(failed->message);
    // Stored first because yep reads the slots, not the outcome.
    store_profile(std::get<Fetched>(outcome).profile);
    return yep();
}

}  // namespace quorvel::profile
