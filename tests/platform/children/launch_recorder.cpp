// A child of the platform tests: records how it was started in the file that the environment
// variable QUORVEL_LAUNCH_RECORD names, then exits 0. Each field is written as
// "<name> <byte count>\n<bytes>\n": "arg" once per argument after the program's own name (UTF-8),
// "folder" the current folder (UTF-8), and on POSIX "descriptors" the open file descriptors,
// taken before this program opened any of its own ("0 1 2").
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <stdlib.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string utf8_text(const fs::path& path) {
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

#ifndef _WIN32
std::string open_descriptors() {
    rlimit limit{};
    int highest =
        ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? static_cast<int>(limit.rlim_cur) : 65536;
    std::string list;
    for (int fd = 0; fd < highest; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1) continue;
        if (!list.empty()) list += ' ';
        list += std::to_string(fd);
    }
    return list;
}
#endif

void write_field(std::ofstream& out, const char* name, const std::string& bytes) {
    out << name << ' ' << bytes.size() << '\n' << bytes << '\n';
}

int record(const std::vector<std::string>& arguments, const std::string& descriptors, const fs::path& record_file) {
    std::ofstream out(record_file, std::ios::binary | std::ios::trunc);
    for (const auto& argument : arguments) write_field(out, "arg", argument);
    write_field(out, "folder", utf8_text(fs::current_path()));
    if (!descriptors.empty()) write_field(out, "descriptors", descriptors);
    out.close();
    return out ? 0 : 1;
}

}  // namespace

#ifdef _WIN32
// Wide arguments, so that letters outside the ANSI code page arrive whole (built with -municode).
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(utf8_text(fs::path(argv[i])));
    const wchar_t* record_file = ::_wgetenv(L"QUORVEL_LAUNCH_RECORD");
    if (record_file == nullptr) return 2;
    return record(arguments, "", fs::path(record_file));
}
#else
int main(int argc, char** argv) {
    const std::string descriptors = open_descriptors();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const char* record_file = std::getenv("QUORVEL_LAUNCH_RECORD");
    if (record_file == nullptr) return 2;
    return record(arguments, descriptors, fs::path(record_file));
}
#endif
