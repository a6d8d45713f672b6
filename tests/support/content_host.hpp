#pragma once
#include <string>

namespace quorvel::test {

/// Points `settings::content_host()` at a loopback server for the rest of the test program or
/// until pointed elsewhere. The test programs link their own settings, which allow this.
void point_content_host(std::string host);

}  // namespace quorvel::test
