#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// N launchers doing what each does when a release is out: fetch a key's profile, then download the
// archive it names, through the launcher core's own HTTP client. A fixed number of worker threads
// carries them (each worker one launcher at a time), so a thousand launchers never mean a thousand
// threads in this process; each archive goes to a sink that only counts its bytes.

namespace quorvel::bench {

struct CrowdPlan {
    std::string content_host;       ///< "localhost:PORT", as the site was built for
    std::vector<std::string> keys;  ///< launcher i asks for keys[i % size]
    int launchers = 0;
    int workers = 0;                  ///< launchers in flight at once
    std::uint64_t archive_bytes = 0;  ///< what a whole archive weighs, to tell a short body
    std::chrono::seconds cap{300};    ///< past this, no launcher starts and every transfer is cut
};

/// One launcher's part: the times to the first byte of each body (negative when none came), the
/// body bytes it received, the requests answered whole, and its failure ("" when it installed).
struct LauncherResult {
    double profile_first_byte = -1;
    double archive_first_byte = -1;
    std::uint64_t bytes = 0;
    int whole_requests = 0;
    std::string failure;
};

struct CrowdFigures {
    double seconds = 0;  ///< from the first launcher's start to the last one's end
    std::vector<LauncherResult> launchers;
};

/// Runs the plan to its end (or its cap). The client options must be installed before.
CrowdFigures run_crowd(const CrowdPlan& plan);

/// The `fraction` percentile (nearest rank) of `values`; 0 when there are none.
double percentile(std::vector<double> values, double fraction);

}  // namespace quorvel::bench
