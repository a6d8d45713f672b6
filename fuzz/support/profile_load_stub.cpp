// The list commands end by loading the current key's profile over the network. A fuzz run has
// no content server, and the load reads nothing of the list, so it stands in as a success.
#include "profile/load_profile.hpp"

namespace quorvel::profile {

Result<> load_profile() { return {}; }

}  // namespace quorvel::profile
