// A child of the platform tests: replaces the file named by its one argument with 1 MiB of 'n'
// through the seam, under a file-size limit of 4 KiB. The system ends it with SIGXFSZ in the
// middle of writing the new content, which is a crash between the write and the rename.
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "platform/files.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const rlimit file_size{4096, 4096};
    const rlimit no_core{0, 0};
    if (::setrlimit(RLIMIT_FSIZE, &file_size) != 0 || ::setrlimit(RLIMIT_CORE, &no_core) != 0) return 3;
    auto written = quorvel::platform::write_file_atomically(argv[1], std::string(1 << 20, 'n'));
    // Reaching this line means the limit did not stop the write.
    if (!written) std::fprintf(stderr, "%s\n", written.error().text.c_str());
    return written ? 0 : 1;
}
