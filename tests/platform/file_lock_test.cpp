#include "platform/file_lock.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "platform/sandbox.hpp"

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;
using test::Sandbox;

// Each open of the lock file holds or waits on its own, as two launchers do: a second open in this
// process stands for another process.
TEST(FileLock, TryTakeGivesNothingWhileAnotherOpenHoldsTheLock) {
    Sandbox sandbox;
    const fs::path lock_file = sandbox.path() / "instance.lock";

    auto first = FileLock::try_take(lock_file);
    ASSERT_TRUE(first) << first.error().text;
    ASSERT_TRUE(first->has_value()) << "a free lock is taken";
    EXPECT_TRUE(fs::exists(lock_file));

    auto second = FileLock::try_take(lock_file);
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_FALSE(second->has_value()) << "held by the first open";

    first->reset();
    auto third = FileLock::try_take(lock_file);
    ASSERT_TRUE(third) << third.error().text;
    EXPECT_TRUE(third->has_value()) << "free again once its holder is gone";

    // The waiting kind and the trying kind are one lock.
    third->reset();
    auto waited = FileLock::take(lock_file);
    ASSERT_TRUE(waited) << waited.error().text;
    auto tried = FileLock::try_take(lock_file);
    ASSERT_TRUE(tried) << tried.error().text;
    EXPECT_FALSE(tried->has_value());
}

#ifndef _WIN32
// Links that a user may make without privileges are POSIX's.
TEST(FileLock, TryTakeNeverFollowsALinkAtTheLockFile) {
    Sandbox sandbox;
    const fs::path elsewhere = sandbox.path() / "elsewhere.lock";
    const fs::path lock_file = sandbox.path() / "instance.lock";
    fs::create_symlink(elsewhere, lock_file);

    auto taken = FileLock::try_take(lock_file);
    EXPECT_FALSE(taken);
    EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere))) << "nothing is made where the link leads";
    EXPECT_TRUE(fs::is_symlink(lock_file));
}
#endif

}  // namespace
}  // namespace quorvel::platform
