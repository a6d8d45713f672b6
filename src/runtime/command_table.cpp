/*
 * Maps exact command names to operations and runs each call from the page off the calling thread.
 * dispatch looks the name up, spawns the command on the task pool, and passes its result, or a
 * thrown exception's text, to the reply. text_argument reads one string argument and words its
 * errors in the bridge's format.
 */
#include "runtime/command_table.hpp"

#include "runtime/task_pool.hpp"

namespace quorvel {

// A second add under the same name replaces the first.
void CommandTable::add(std::string name, Command command) { commands_[std::move(name)] = std::move(command); }

const Command* CommandTable::find(std::string_view name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

void dispatch(const CommandTable& table, const std::string& name, nlohmann::json args, Reply reply) {
    const Command* command = table.find(name);
    if (!command) {
        reply(fail("command " + name + " not found"));
        return;
    }
    auto pool = task_pool();
    if (!pool) {
        reply(std::unexpected(pool.error()));
        return;
    }
    (*pool)->spawn([command, args = std::move(args), reply = std::move(reply)] {
        Result<nlohmann::json> outcome;
        try {
            outcome = (*command)(args);
        } catch (const std::exception& e) {
            // A command never throws by design; should one, the page still gets its one reply.
            outcome = fail(e.what());
        }
        reply(std::move(outcome));
    });
}

Result<std::string> text_argument(const nlohmann::json& args, std::string_view command, std::string_view key) {
    auto argument_error = [&](const std::string& reason) {
        return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + reason);
    };
    auto it = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || it == args.end())
        return argument_error("command " + std::string(command) + " missing required key " + std::string(key));
    try {
        return it->get<std::string>();
    } catch (const nlohmann::json::exception& e) {
        return argument_error(e.what());
    }
}

}  // namespace quorvel
