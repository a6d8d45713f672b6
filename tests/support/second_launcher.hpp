#pragma once
#include <string>

namespace quorvel::test {

/// This test program started again as a second launcher beside this one, running only the test
/// that starts it, with `variable`=`value` added to its environment: that is how the test, run in
/// the second launcher, knows it is the second one and what the two share. Its standard output is
/// dropped. Still running when this object ends, it is killed.
class SecondLauncher {
public:
    SecondLauncher(const std::string& variable, const std::string& value);
    ~SecondLauncher();
    SecondLauncher(const SecondLauncher&) = delete;
    SecondLauncher& operator=(const SecondLauncher&) = delete;

    bool started() const { return process_ > 0; }
    /// Whether it has ended by now; never waits.
    bool ended();
    /// Waits for it to end; true when it ended with status 0.
    bool succeeded();

private:
    int process_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

}  // namespace quorvel::test
