// The programs' console writes to the standard streams; the test programs link a recorder instead.
#include "runtime/console.hpp"

namespace quorvel::console {

Sink& program_sink() { return standard_streams(); }

}  // namespace quorvel::console
