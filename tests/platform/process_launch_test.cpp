#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform/sandbox.hpp"
#include "support/scoped_environment.hpp"

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;
using test::Sandbox;

/// What the recording child wrote about its start (see children/launch_recorder.cpp).
struct LaunchRecord {
    std::vector<std::string> arguments;
    std::string folder;
    std::optional<std::string> descriptors;
    std::optional<std::string> handle;
};

LaunchRecord read_record(const fs::path& file) {
    const std::string bytes = test::read_bytes(file);
    LaunchRecord record;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto blank = bytes.find(' ', at);
        const auto line_end = bytes.find('\n', blank);
        if (blank == std::string::npos || line_end == std::string::npos) break;
        const std::string name = bytes.substr(at, blank - at);
        const std::string value = bytes.substr(line_end + 1, std::stoul(bytes.substr(blank + 1, line_end - blank - 1)));
        at = line_end + 1 + value.size() + 1;
        if (name == "arg") record.arguments.push_back(value);
        if (name == "folder") record.folder = value;
        if (name == "descriptors") record.descriptors = value;
        if (name == "handle") record.handle = value;
    }
    return record;
}

/// The recording child, copied to a folder with blanks and accents as an instance folder may have,
/// under the game launcher's own name.
class ProcessLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(program.parent_path());
        fs::copy_file(QUORVEL_LAUNCH_RECORDER, program);
        environment.set("QUORVEL_LAUNCH_RECORD", test::utf8_text(record_file));
    }

    /// Starts the child with `argument`, waits for it and reads what it recorded.
    LaunchRecord launch(const std::string& argument) {
        fs::remove(record_file);
        auto child = start_process(program, argument);
        EXPECT_TRUE(child) << child.error().text;
        if (!child) return {};
        auto end = wait_for_process(*child);
        EXPECT_TRUE(end && end->exit_code == 0u) << "the recording child failed";
        return read_record(record_file);
    }

    Sandbox sandbox;
    test::ScopedEnvironment environment;
    const fs::path program = sandbox.path() / test::utf8_path("Mis Juegos ñ") / "mc.exe";
    const fs::path record_file = sandbox.path() / "record";
};

TEST_F(ProcessLaunch, TheArgumentArrivesAsOneArgumentExactlyAsGiven) {
    const std::vector<std::string> arguments = {
        "--workDir=/home/jugador/.ProyectByQuorvelLauncher/Pack/minecraft",
        "--workDir=/home/jugador/Mis Juegos/Pack Uno/minecraft",
        "--workDir=/home/Núñez/Ñandú 日本語/minecraft",
        "--workDir=/tmp/el \"mejor\" pack/minecraft",
        "--workDir=/tmp/it's/minecraft",
        "--workDir=C:\\Users\\Ana\\AppData\\Roaming\\Pack\\minecraft",
        "--workDir=C:\\Mis Juegos\\",  // a final backslash right where a quote would close
        "a\\\"b\\\\\"c",               // backslashes before quotes
        "",                            // still one argument
        "\ttab and\nline feed",
        "$HOME `id` ; & | * ? %PATH%",  // no shell reads it
    };
    for (const auto& argument : arguments) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(launch(argument).arguments, std::vector<std::string>{argument});
    }
}

TEST_F(ProcessLaunch, TheChildStartsInTheLaunchersCurrentFolder) {
    const fs::path folder = sandbox.path() / test::utf8_path("carpeta de trabajo ñ");
    fs::create_directories(folder);
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    const auto record = launch("--workDir=elsewhere");
    fs::current_path(before);
    ASSERT_FALSE(record.folder.empty());
    EXPECT_TRUE(fs::equivalent(test::utf8_path(record.folder), folder)) << record.folder;
}

#ifndef _WIN32
// Files the launcher holds open, even ones opened without close-on-exec as the C library's own
// streams are, stay with it. (Windows rows check handles their own way.)
TEST_F(ProcessLaunch, OnlyTheStandardStreamsReachTheChild) {
    std::FILE* c_stream = std::fopen((sandbox.path() / "c-stream").c_str(), "w");
    ASSERT_NE(c_stream, nullptr);
    std::ofstream cpp_stream(sandbox.path() / "cpp-stream");
    const auto record = launch("--workDir=x");
    std::fclose(c_stream);
    EXPECT_EQ(record.descriptors, "0 1 2");
}
#else
// A handle the launcher made inheritable (a file here, as a library's pipe or log may be) stays
// with it all the same: the game inherits the standard handles only. The same child started with
// every inheritable handle shows that the probe does see one that arrives.
TEST_F(ProcessLaunch, OnlyTheStandardHandlesReachTheChild) {
    const fs::path probe = sandbox.path() / "probe";
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    environment.set("QUORVEL_LAUNCH_PROBE_HANDLE", std::to_string(reinterpret_cast<std::uintptr_t>(file)));

    EXPECT_EQ(launch("--workDir=x").handle, "unusable");

    fs::remove(record_file);
    std::wstring command_line = L"\"" + program.wstring() + L"\" x";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const bool control = ::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &startup, &started);
    if (control) {
        ::WaitForSingleObject(started.hProcess, INFINITE);
        ::CloseHandle(started.hThread);
        ::CloseHandle(started.hProcess);
    }
    ::CloseHandle(file);
    ASSERT_TRUE(control) << "the control child did not start";
    EXPECT_EQ(read_record(record_file).handle, "written") << "the control child inherits every handle";
    EXPECT_EQ(test::read_bytes(probe), "reached") << "only the control child wrote";
}
#endif

TEST_F(ProcessLaunch, AProgramThatCannotStartFailsWithTheSystemsText) {
    struct Row {
        const char* what;
        fs::path program;
        std::string error;  ///< the system's text
    };
    const fs::path not_executable = sandbox.path() / "not-executable";
    test::write_bytes(not_executable, "#!/bin/sh\nexit 0\n");
    const fs::path windows_program = sandbox.path() / "windows.exe";
    test::write_bytes(windows_program, std::string("MZ\x90\0\3\0\0\0", 8));
    fs::permissions(windows_program, fs::perms::owner_all);
    const std::vector<Row> rows = {
        {"missing", sandbox.path() / "missing" / "mc.exe", "No such file or directory"},
        {"a folder", sandbox.path(), "Permission denied"},
#ifndef _WIN32
        {"not executable", not_executable, "Permission denied"},
        {"another system's program", windows_program, "Exec format error"},
#endif
        // Windows rows go beside these, in their own block.
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto child = start_process(row.program, "--workDir=x");
        ASSERT_FALSE(child);
#ifndef _WIN32
        EXPECT_EQ(child.error().text, row.error);
#endif
    }
    EXPECT_FALSE(fs::exists(record_file));
}

}  // namespace
}  // namespace quorvel::platform
