// Stands in for a new version of the launcher shipped as an AppImage: the test marks a copy of
// this program as one, and the copy records how it was started in the file
// $QUORVEL_TEST_STARTED_FILE: its name, and whether it sees the launcher's own variable.
#include <cstdlib>
#include <fstream>

int main(int, char** argv) {
    const char* record = std::getenv("QUORVEL_TEST_STARTED_FILE");
    if (!record) return 2;
    std::ofstream(record) << argv[0] << "\n"
                          << (std::getenv("QUORVEL_TEST_LAUNCHER_ONLY") ? "sees" : "does not see")
                          << " the launcher's own variable\n";
    return 0;
}
