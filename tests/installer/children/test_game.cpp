// The installer tests' game where mc.exe must be a program (Windows; on POSIX it is a sh script).
// Like the script, it writes its argument count and then each argument (UTF-8), one a line, into
// "received_args.txt" beside itself, and then does what the test wrote after its image, on the
// last line starting with the marker below: "<exit code> <leave if running> <mark running> <hold>"
// (each flag 0 or 1). Leave if running: with "running" beside it, it makes "second" and exits 0.
// Mark running: it makes "running". Hold: it waits until "release" appears beside it.
// System calls only: the program is served in every test archive, so it stays small.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

constexpr char marker[] = "\nquorvel-test-game ";

std::string utf8_text(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    bytes.resize(bytes.size() - 1);
    return bytes;
}

bool exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void write_file(const std::wstring& path, const std::string& bytes) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

std::string read_file(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char piece[65536];
    DWORD got = 0;
    while (::ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0) bytes.append(piece, got);
    ::CloseHandle(file);
    return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring image(32768, L'\0');
    image.resize(::GetModuleFileNameW(nullptr, image.data(), static_cast<DWORD>(image.size())));
    const std::wstring here = image.substr(0, image.find_last_of(L'\\') + 1);

    std::string record = std::to_string(argc - 1) + "\n";
    for (int i = 1; i < argc; ++i) record += utf8_text(argv[i]) + "\n";
    write_file(here + L"received_args.txt", record);

    const std::string bytes = read_file(image);
    const auto at = bytes.rfind(marker);
    if (at == std::string::npos) return 125;  // no steps: not a game the tests made
    const char* steps = bytes.c_str() + at + sizeof marker - 1;
    char* end = nullptr;
    const long exit_code = std::strtol(steps, &end, 10);
    long flags[3] = {};
    for (auto& flag : flags) {
        if (end == steps) return 125;
        steps = end;
        flag = std::strtol(steps, &end, 10);
    }
    const auto [leave_if_running, mark_running, hold] = flags;

    if (leave_if_running && exists(here + L"running")) {
        write_file(here + L"second", "");
        return 0;
    }
    if (mark_running) write_file(here + L"running", "");
    while (hold && !exists(here + L"release")) ::Sleep(10);
    return static_cast<int>(exit_code);
}
