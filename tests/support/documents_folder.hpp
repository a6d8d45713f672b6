#pragma once
// Points the user's Documents folder (where the instance list lives) at a folder of a test's own.
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sandbox.hpp"
#include "support/scoped_environment.hpp"

namespace quorvel::test {

#ifdef _WIN32
// Under wine the Documents known folder is read from the user's shell folders, in the wine prefix
// the tests run in. On a real Windows machine that would move the user's own Documents, so the
// test only runs under wine.
/// Windows always has the Documents folder it names; a desktop's may be missing until made.
inline constexpr bool system_keeps_documents_folder = true;

inline bool documents_folder_can_move() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

/// The user's "Personal" (Documents) value under `key`, put back as it was when this object ends.
class SavedPersonal {
public:
    explicit SavedPersonal(const wchar_t* key) : key_(key) {
        DWORD size = 0;
        present_ = ::RegGetValueW(HKEY_CURRENT_USER, key_, L"Personal", RRF_RT_ANY | RRF_NOEXPAND, &type_, nullptr,
                                  &size) == ERROR_SUCCESS;
        value_.resize(size);
        present_ = present_ && ::RegGetValueW(HKEY_CURRENT_USER, key_, L"Personal", RRF_RT_ANY | RRF_NOEXPAND, &type_,
                                              value_.data(), &size) == ERROR_SUCCESS;
        value_.resize(size);
    }
    ~SavedPersonal() {
        if (present_)
            ::RegSetKeyValueW(HKEY_CURRENT_USER, key_, L"Personal", type_, value_.data(),
                              static_cast<DWORD>(value_.size()));
        else
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key_, L"Personal");
    }
    SavedPersonal(const SavedPersonal&) = delete;
    SavedPersonal& operator=(const SavedPersonal&) = delete;

private:
    const wchar_t* key_;
    bool present_ = false;
    DWORD type_ = REG_NONE;
    std::vector<unsigned char> value_;
};

inline constexpr const wchar_t* user_shell_folders =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
// Where the system copies each folder it resolves, for older programs.
inline constexpr const wchar_t* shell_folders =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

/// Points the user's Documents folder at `folder` for one test, and back when this object ends.
class DocumentsFolder {
public:
    explicit DocumentsFolder(const fs::path& folder) {
        const std::wstring text = folder.wstring();
        set_ = ::RegSetKeyValueW(HKEY_CURRENT_USER, user_shell_folders, L"Personal", REG_SZ, text.c_str(),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    DocumentsFolder(const DocumentsFolder&) = delete;
    DocumentsFolder& operator=(const DocumentsFolder&) = delete;

    bool set() const { return set_; }

private:
    SavedPersonal saved_user_{user_shell_folders};
    SavedPersonal saved_copy_{shell_folders};
    bool set_ = false;
};
#else
inline constexpr bool system_keeps_documents_folder = false;

inline bool documents_folder_can_move() { return true; }

/// Points the user's Documents folder at `folder` for one test, through the desktop's user-dirs
/// file in a configuration folder of its own.
class DocumentsFolder {
public:
    explicit DocumentsFolder(const fs::path& folder) {
        write_bytes(config_.path() / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + utf8_text(folder) + "\"\n");
        environment_.set("XDG_CONFIG_HOME", utf8_text(config_.path()));
    }

    bool set() const { return true; }

private:
    Sandbox config_;
    ScopedEnvironment environment_;
};
#endif

}  // namespace quorvel::test
