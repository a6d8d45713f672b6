#include "support/second_launcher.hpp"

#include <gtest/gtest.h>

#include "support/scoped_environment.hpp"
#include "support/this_program.hpp"

namespace quorvel::test {

Result<platform::ChildProcess> start_this_test_again(const std::string& variable, const std::string& value) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // Only the child sees the variable: this program has it back as it was once the child started.
    ScopedEnvironment environment;
    environment.set(variable, value);
    return platform::start_process(this_program(), filter);
}

}  // namespace quorvel::test
