#pragma once
#include <string>

#include "base/error.hpp"
#include "platform/process.hpp"

namespace quorvel::test {

/// Starts this test program again as a second launcher beside this one, running only the test
/// that calls it, with `variable`=`value` (UTF-8) in its environment: that is how the test, run in
/// the second launcher, knows it is the second one and what the two share.
Result<platform::ChildProcess> start_this_test_again(const std::string& variable, const std::string& value);

}  // namespace quorvel::test
