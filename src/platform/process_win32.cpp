#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/process.hpp"
#include "platform/windows_command_line.hpp"
#include "platform/windows_text.hpp"

namespace quorvel::platform {
namespace {

std::unexpected<Error> last_error() { return fail(windows_error_text(::GetLastError())); }

// The variables the launcher set for itself ("NAME="), which children never see.
std::mutex launcher_only_mutex;
std::vector<std::wstring> launcher_only;

// Windows compares variable names without regard to case.
bool starts_with_name(std::wstring_view entry, std::wstring_view prefix) {
    if (entry.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), entry.begin(),
                      [](wchar_t a, wchar_t b) { return std::towupper(a) == std::towupper(b); });
}

// The environment as the user gave it, as a block for CreateProcessW; empty (the child inherits
// ours whole) when the launcher set no variable of its own.
std::wstring user_environment() {
    std::lock_guard lock(launcher_only_mutex);
    if (launcher_only.empty()) return {};
    std::unique_ptr<wchar_t, decltype(&::FreeEnvironmentStringsW)> block(::GetEnvironmentStringsW(),
                                                                         &::FreeEnvironmentStringsW);
    std::wstring kept;
    for (const wchar_t* entry = block.get(); entry && *entry; entry += std::wstring_view(entry).size() + 1) {
        const std::wstring_view text(entry);
        const bool own = std::any_of(launcher_only.begin(), launcher_only.end(),
                                     [&](const std::wstring& prefix) { return starts_with_name(text, prefix); });
        if (!own) kept.append(text).push_back(L'\0');
    }
    kept.push_back(L'\0');
    if (kept.size() == 1) kept.push_back(L'\0');  // an empty block still ends with two
    return kept;
}

// The standard streams, as inheritable copies: the handles the child may inherit must be
// inheritable, and the launcher's own must stay as they are.
class InheritedStreams {
public:
    InheritedStreams() {
        const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (int i = 0; i < 3; ++i) {
            HANDLE own = ::GetStdHandle(which[i]);
            HANDLE copy = nullptr;
            if (own != nullptr && own != INVALID_HANDLE_VALUE &&
                ::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE,
                                  DUPLICATE_SAME_ACCESS))
                copies_[i] = copy;
        }
    }
    ~InheritedStreams() {
        for (HANDLE copy : copies_)
            if (copy != nullptr) ::CloseHandle(copy);
    }
    InheritedStreams(const InheritedStreams&) = delete;
    InheritedStreams& operator=(const InheritedStreams&) = delete;

    HANDLE input() const { return copies_[0]; }
    HANDLE output() const { return copies_[1]; }
    HANDLE error() const { return copies_[2]; }
    /// The copies that exist, each once: the only handles the child inherits.
    std::vector<HANDLE> list() const {
        std::vector<HANDLE> handles;
        for (HANDLE copy : copies_)
            if (copy != nullptr) handles.push_back(copy);
        return handles;
    }

private:
    HANDLE copies_[3] = {nullptr, nullptr, nullptr};
};

// A list of attributes for CreateProcessW holding one: the handles the child inherits.
class HandleListAttribute {
public:
    explicit HandleListAttribute(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
    ~HandleListAttribute() {
        if (initialised_) ::DeleteProcThreadAttributeList(list());
    }
    HandleListAttribute(const HandleListAttribute&) = delete;
    HandleListAttribute& operator=(const HandleListAttribute&) = delete;

    Result<LPPROC_THREAD_ATTRIBUTE_LIST> make() {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) return last_error();
        initialised_ = true;
        if (!::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                         handles_.size() * sizeof(HANDLE), nullptr, nullptr))
            return last_error();
        return list();
    }

private:
    LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()); }
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> storage_;
    bool initialised_ = false;
};

}  // namespace

std::int64_t current_process_id() { return static_cast<std::int64_t>(::GetCurrentProcessId()); }

Result<ChildProcess> start_process(const std::filesystem::path& program, const std::string& argument) {
    const std::wstring program_text = std::filesystem::path(program).make_preferred().wstring();
    // The system may write into the command line, so it gets a copy of its own.
    std::wstring command_line = wide_text(windows_command_line(utf8_text(program_text), argument));
    std::wstring environment = user_environment();

    // The game gets the standard streams and nothing else of ours (pipes, files, sockets): with a
    // handle list only those are inherited, even where other handles were made inheritable.
    InheritedStreams streams;
    HandleListAttribute inherited(streams.list());
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = streams.input();
    startup.StartupInfo.hStdOutput = streams.output();
    startup.StartupInfo.hStdError = streams.error();
    DWORD flags = CREATE_UNICODE_ENVIRONMENT;
    const bool inherits = !streams.list().empty();
    if (inherits) {
        auto list = inherited.make();
        if (!list) return std::unexpected(list.error());
        startup.lpAttributeList = *list;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program_text.c_str(), command_line.data(), nullptr, nullptr, inherits, flags,
                          environment.empty() ? nullptr : environment.data(), nullptr, &startup.StartupInfo, &started))
        return last_error();
    ::CloseHandle(started.hThread);
    return ChildProcess{static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(started.hProcess))};
}

Result<> start_detached_process(const std::filesystem::path& program) {
    const std::wstring program_text = std::filesystem::path(program).make_preferred().wstring();
    std::wstring command_line = L"\"" + program_text + L"\"";  // its name alone; no argument
    std::wstring environment = user_environment();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // It inherits no handle of ours and lives on after we end.
    if (!::CreateProcessW(program_text.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                          CREATE_UNICODE_ENVIRONMENT, environment.empty() ? nullptr : environment.data(), nullptr,
                          &startup, &started))
        return last_error();
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return {};
}

void set_launcher_only_variable(const std::string& name, const std::string& value) {
    const std::wstring wide_name = wide_text(name);
    if (::_wgetenv(wide_name.c_str()) != nullptr) return;  // the user's own value stays, and reaches children
    // Through the C runtime, which passes it on to the process environment too.
    if (::_wputenv_s(wide_name.c_str(), wide_text(value).c_str()) != 0) return;
    std::lock_guard lock(launcher_only_mutex);
    launcher_only.push_back(wide_name + L"=");
}

Result<ProcessEnd> wait_for_process(const ChildProcess& child) {
    HANDLE process = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(child.native_id));
    // The handle is the child's only record, so it is closed however the wait ends.
    std::unique_ptr<void, decltype(&::CloseHandle)> owned(process, &::CloseHandle);
    if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) return last_error();
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) return last_error();
    // Windows has no endings by signal: a killed process, or a crash, ends with a code too.
    ProcessEnd end;
    end.exit_code = static_cast<std::uint32_t>(code);
    return end;
}

bool process_running(std::int64_t id) {
    if (id <= 0 || id > std::numeric_limits<DWORD>::max()) return false;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    // Another user's process (or a protected one) exists but may not be asked about.
    if (!process) return ::GetLastError() == ERROR_ACCESS_DENIED;
    std::unique_ptr<void, decltype(&::CloseHandle)> owned(process, &::CloseHandle);
    DWORD code = 0;
    // A process that has ended stays open to whoever holds a handle to it; its code then tells.
    return !::GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
}

}  // namespace quorvel::platform
