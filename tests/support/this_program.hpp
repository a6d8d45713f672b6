#pragma once
// This test program's own file, to start it again as a second launcher.
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <string>

namespace quorvel::test {

inline std::filesystem::path this_program() {
#ifdef _WIN32
    std::wstring name(32768, L'\0');
    name.resize(::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
    return name;
#else
    return "/proc/self/exe";
#endif
}

}  // namespace quorvel::test
