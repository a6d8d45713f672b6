#pragma once
#include <filesystem>
#include <string>

#include "base/error.hpp"
#include "publish_plan.hpp"

// `quorvel-site publish OUT REMOTE`: a built tree onto any storage rclone reaches (REMOTE is
// rclone's "name:path", or a local folder), credentials staying in the maker's rclone.conf.

namespace quorvel::site {

struct PublishOptions {
    std::filesystem::path out;
    std::string remote;
    bool dry_run = false;
    std::string rclone = "rclone";  // the program
};

/// Reads the state the last publish left on the remote and carries out `plan_publish`: the new
/// or changed files no document names yet (version files with a long-lived Cache-Control, the
/// rest with none kept), then the documents, then the removals, and last the new state; a
/// publish broken off and run again sends the plan's files again and ends in the state an
/// unbroken one leaves. With `dry_run` it only reads. Prints the plan.
Result<PublishPlan> publish(const PublishOptions& options);

}  // namespace quorvel::site
