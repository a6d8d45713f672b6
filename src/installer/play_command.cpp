#include "installer/play_command.hpp"

#include <atomic>

#include "installer/install_and_play.hpp"
#include "runtime/console.hpp"

namespace quorvel::installer {
namespace {

// Two runs on the same instance folder would overwrite each other's act.zip and files, so a
// second `play` is turned away while one is installing or its game is running.
std::atomic<bool> play_running{false};

/// Marks a run as going on for as long as it lives, unless another run was first.
class PlayClaim {
public:
    PlayClaim() : owner_(!play_running.exchange(true)) {}
    ~PlayClaim() {
        if (owner_) play_running = false;
    }
    PlayClaim(const PlayClaim&) = delete;
    PlayClaim& operator=(const PlayClaim&) = delete;
    bool owner() const { return owner_; }

private:
    bool owner_;
};

Result<nlohmann::json> play(const nlohmann::json&) {
    PlayClaim claim;
    if (!claim.owner()) return fail(std::string(run_in_progress_text));
    console::out("Play");
    if (auto done = install_and_play(); !done) return std::unexpected(done.error());
    console::out("Sip");
    return nlohmann::json("Comando 'verify' ejecutado con éxito");
}

}  // namespace

void register_play_command(CommandTable& table) { table.add("play", play); }

}  // namespace quorvel::installer
