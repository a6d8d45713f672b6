#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace quorvel {

/// A command's operation: takes the call's argument object, gives the success value or an error.
using Command = std::function<Result<nlohmann::json>(const nlohmann::json& args)>;

/// The names the page may call, matched exactly (same bytes, no case folding, no trimming).
class CommandTable {
public:
    void add(std::string name, Command command);
    /// nullptr when no command has exactly this name.
    const Command* find(std::string_view name) const;

private:
    std::map<std::string, Command, std::less<>> commands_;
};

/// The reply channel of one call; called exactly once, from any thread.
using Reply = std::function<void(Result<nlohmann::json>)>;

/// Runs on the UI thread for each call from the page: rejects an unknown name at once with
/// "command <name> not found", otherwise starts the command on the task pool and returns.
void dispatch(const CommandTable& table, const std::string& name, nlohmann::json args, Reply reply);

/// Reads a text argument the way the bridge reports argument errors:
/// "invalid args `<key>` for command `<command>`: <reason>".
Result<std::string> text_argument(const nlohmann::json& args, std::string_view command, std::string_view key);

}  // namespace quorvel
