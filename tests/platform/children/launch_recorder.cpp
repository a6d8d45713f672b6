// A child of the platform tests: records how it was started in the file that the environment
// variable QUORVEL_LAUNCH_RECORD names, then exits 0. Each field is written as
// "<name> <byte count>\n<bytes>\n": "arg" once per argument after the program's own name (UTF-8),
// "folder" the current folder (UTF-8), and on POSIX "descriptors" the open file descriptors,
// taken before this program opened any of its own ("0 1 2"). On Windows, when the variable
// QUORVEL_LAUNCH_PROBE_HANDLE holds a handle's number, "handle" says whether this program could
// write "reached" through that handle ("written") or not ("unusable").
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <stdlib.h>

#include <cstdint>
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

#ifdef _WIN32
std::string probe_handle() {
    const wchar_t* number = ::_wgetenv(L"QUORVEL_LAUNCH_PROBE_HANDLE");
    if (number == nullptr) return "";
    HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(number, nullptr, 10)));
    DWORD written = 0;
    return ::WriteFile(handle, "reached", 7, &written, nullptr) && written == 7 ? "written" : "unusable";
}
#endif

void write_field(std::ofstream& out, const char* name, const std::string& bytes) {
    out << name << ' ' << bytes.size() << '\n' << bytes << '\n';
}

int record(const std::vector<std::string>& arguments, const std::string& descriptors, const std::string& handle,
           const fs::path& record_file) {
    std::ofstream out(record_file, std::ios::binary | std::ios::trunc);
    for (const auto& argument : arguments) write_field(out, "arg", argument);
    write_field(out, "folder", utf8_text(fs::current_path()));
    if (!descriptors.empty()) write_field(out, "descriptors", descriptors);
    if (!handle.empty()) write_field(out, "handle", handle);
    out.close();
    return out ? 0 : 1;
}

}  // namespace

#ifdef _WIN32
// Wide arguments, so that letters outside the ANSI code page arrive whole (built with -municode).
int wmain(int argc, wchar_t** argv) {
    const std::string handle = probe_handle();  // before this program has handles of its own
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(utf8_text(fs::path(argv[i])));
    const wchar_t* record_file = ::_wgetenv(L"QUORVEL_LAUNCH_RECORD");
    if (record_file == nullptr) return 2;
    return record(arguments, "", handle, fs::path(record_file));
}
#else
int main(int argc, char** argv) {
    const std::string descriptors = open_descriptors();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const char* record_file = std::getenv("QUORVEL_LAUNCH_RECORD");
    if (record_file == nullptr) return 2;
    return record(arguments, descriptors, "", fs::path(record_file));
}
#endif
