#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "instances/config_file.hpp"
#include "platform/paths.hpp"
#include "platform/sandbox.hpp"
#include "support/scoped_environment.hpp"

namespace quorvel::instances {
namespace {

namespace fs = std::filesystem;
using test::Sandbox;

#ifdef _WIN32
// Under wine the Documents known folder is read from the user's shell folders, in the wine prefix
// the tests run in. On a real Windows machine that would move the user's own Documents, so the
// test only runs under wine.
bool under_wine() {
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

constexpr const wchar_t* user_shell_folders =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
// Where the system copies each folder it resolves, for older programs.
constexpr const wchar_t* shell_folders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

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
/// Points the user's Documents folder at `folder` for one test, through the desktop's user-dirs
/// file in a configuration folder of its own.
class DocumentsFolder {
public:
    explicit DocumentsFolder(const fs::path& folder) {
        test::write_bytes(config_.path() / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + test::utf8_text(folder) + "\"\n");
        environment_.set("XDG_CONFIG_HOME", test::utf8_text(config_.path()));
    }

    bool set() const { return true; }

private:
    Sandbox config_;
    test::ScopedEnvironment environment_;
};
#endif

// The list's folder, its file and its lock are made and used where the Documents folder is, even
// when its name holds letters that no ANSI code page has, and nowhere else.
TEST(ConfigLocation, TheListRoundTripsInADocumentsFolderBeyondTheCodePage) {
#ifdef _WIN32
    if (!under_wine()) GTEST_SKIP() << "moves the user's Documents folder: run under wine only";
#endif
    Sandbox sandbox;
    const fs::path documents = sandbox.path() / test::utf8_path("Documentos de Ñandú 日本 𝄞");
    fs::create_directories(documents);
    DocumentsFolder redirected(documents);
    ASSERT_TRUE(redirected.set());
    const auto reported = platform::documents_dir();
    ASSERT_TRUE(reported && fs::equivalent(test::utf8_path(*reported), documents)) << reported.value_or("none");

    const auto paths = locate_config();
    ASSERT_TRUE(paths) << paths.error().text;
    const fs::path folder = documents / "QuorvelLauncher";
    EXPECT_TRUE(fs::is_directory(folder));
    const auto document = nlohmann::json::parse(R"({"value":1,"gamekeys":["clave ñ 日本"]})");
    {
        auto lock = lock_config(*paths);
        ASSERT_TRUE(lock) << lock.error().text;
        auto stored = store_config(paths->file, document);
        ASSERT_TRUE(stored) << stored.error().text;
    }
    EXPECT_EQ(test::read_bytes(folder / "config.json"), config_text(document));
    const auto loaded = load_config(paths->file);
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ(*loaded, document);

    // Nothing went to a folder of a garbled name beside it.
    const std::set<std::string> expected = {"Documentos de Ñandú 日本 𝄞", "Documentos de Ñandú 日本 𝄞/QuorvelLauncher",
                                            "Documentos de Ñandú 日本 𝄞/QuorvelLauncher/config.json",
                                            "Documentos de Ñandú 日本 𝄞/QuorvelLauncher/config.json.lock"};
    EXPECT_EQ(test::names_under(sandbox.path()), expected);
}

}  // namespace
}  // namespace quorvel::instances
