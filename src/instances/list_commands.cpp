/*
 * Binds the page's five list commands to the command table. Each handler runs its operation and
 * passes a failure on as the command's error; otherwise it answers null. Only `status` reads an
 * argument, the `gamekey` text, before it runs.
 */
#include "instances/list_commands.hpp"

namespace quorvel::instances {
namespace {

// The page gets null on success; everything it shows comes as page events.
Command replying_null(Result<> (*operation)()) {
    return [operation](const nlohmann::json&) -> Result<nlohmann::json> {
        if (auto done = operation(); !done) return std::unexpected(done.error());
        return nlohmann::json(nullptr);
    };
}

}  // namespace

void register_list_commands(CommandTable& table) {
    table.add("getpass", replying_null(reading));
    table.add("status", [](const nlohmann::json& args) -> Result<nlohmann::json> {
        // When `text_argument` fails, its error is returned and `status_command` never runs.
        auto gamekey = text_argument(args, "status", "gamekey");
        if (!gamekey) return std::unexpected(gamekey.error());
        if (auto done = status_command(*gamekey); !done) return std::unexpected(done.error());
        return nlohmann::json(nullptr);
    });
    table.add("next", replying_null(next_command));
    table.add("past", replying_null(past_command));
    table.add("delete", replying_null(delete_command));
}

}  // namespace quorvel::instances
