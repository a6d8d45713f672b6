// The program's Windows resources, read back the way Windows reads them: this test program links
// the same compiled resources as quorvel-launcher.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

namespace {

// Gets this test program's own file path, which is where GetFileVersionInfoW reads the version
// block from; the buffer starts at MAX_PATH wide characters and is cut to the length the call
// reports.
std::wstring module_path() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path;
}

// Copies one resource of this module into a string; when FindResourceW finds nothing the result is
// empty, so the caller's size assertion fails instead of reading past a missing resource.
std::string resource_bytes(LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(nullptr, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    const auto* data = static_cast<const char*>(LockResource(loaded));
    return std::string(data, SizeofResource(nullptr, found));
}

// Looks a string value up under one fixed language and code page of the StringFileInfo table; a
// failed or empty lookup gives "<missing>", so the test's EXPECT_EQ prints a readable mismatch.
std::wstring version_text(const std::vector<char>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(block.data(), key.c_str(), &value, &length) || length == 0) return L"<missing>";
    // The value is read up to its terminating NUL, so the reported length is not needed to size
    // the copy.
    return std::wstring(static_cast<const wchar_t*>(value));  // length counts the final NUL
}

// Lower-cases each wide character so the side-by-side path check below does not depend on how the
// system capitalises the folder name.
std::wstring lowercase(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

#pragma pack(push, 2)
// Packed to 2 bytes so sizeof matches the resource's records: 6 bytes for this header and 14 for
// each entry, where default alignment would pad an entry to 16.
struct IconGroupHeader {
    WORD reserved, type, count;
};
struct IconGroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

}  // namespace

// Reads the raw group, checks its size and each entry's shape, then has the system load the icon
// at every listed size.
TEST(WindowsResources, IconGroup32512HoldsEverySizeAndEachDecodes) {
    const std::string group = resource_bytes(MAKEINTRESOURCEW(32512), RT_GROUP_ICON);
    // Guards the header cast below against an empty or truncated resource.
    ASSERT_GE(group.size(), sizeof(IconGroupHeader));
    const auto* header = reinterpret_cast<const IconGroupHeader*>(group.data());
    ASSERT_EQ(header->type, 1);
    // The group must be exactly the header plus count entries: with nine sizes that is 6 + 9 * 14
    // = 132 bytes, so a padded or short group fails before any entry is read.
    ASSERT_EQ(group.size(), sizeof(IconGroupHeader) + header->count * sizeof(IconGroupEntry));
    const auto* entries = reinterpret_cast<const IconGroupEntry*>(group.data() + sizeof(IconGroupHeader));

    std::vector<int> sizes;
    for (WORD i = 0; i < header->count; ++i) {
        // A width byte holds at most 255, so 256 is stored as 0; the largest entry reads 0 here
        // and becomes 256.
        const int size = entries[i].width == 0 ? 256 : entries[i].width;
        sizes.push_back(size);
        SCOPED_TRACE("size " + std::to_string(size));
        // Each image must be square and 32 bits per pixel.
        EXPECT_EQ(entries[i].height, entries[i].width);
        EXPECT_EQ(entries[i].bits, 32);
        // The system itself decodes each image (bitmap or PNG) into an icon of that size.
        HICON icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        // GetIconInfo creates two bitmaps the caller owns, which is why both are deleted after the
        // width check.
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP colour{};
        GetObjectW(info.hbmColor, sizeof(colour), &colour);
        EXPECT_EQ(colour.bmWidth, size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    // Sizes are collected in stored order, so this also requires the entries to run from smallest
    // to largest.
    EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 128, 256}));
}

TEST(WindowsResources, VersionBlockNamesTheProductAndTheProjectVersion) {
    const std::wstring path = module_path();
    DWORD ignored = 0;
    // A size of 0 means the module carries no version resource, and the block read below would be
    // meaningless.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    auto dotted = [](DWORD high, DWORD low) {
        return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) +
               "." + std::to_string(LOWORD(low));
    };
    EXPECT_EQ(dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS), QUORVEL_VERSION ".0");
    EXPECT_EQ(dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS), QUORVEL_VERSION ".0");
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const std::string narrow_version = QUORVEL_VERSION;
    // Widens byte by byte, which gives the right wide string only because the version text is
    // ASCII.
    const std::wstring version(narrow_version.begin(), narrow_version.end());  // ASCII
    const struct {
        const wchar_t* name;
        std::wstring value;
    } texts[] = {
        {L"FileDescription", L"Quorvel Launcher"},
        {L"ProductName", L"Quorvel Launcher"},
        {L"CompanyName", L"Quorvel"},
        {L"FileVersion", version},
        {L"ProductVersion", version},
    };
    for (const auto& text : texts) {
        // Labels any failure with the name of the value being checked.
        SCOPED_TRACE(testing::PrintToString(std::wstring(text.name)));
        EXPECT_EQ(version_text(block, text.name), text.value);
    }
}

// The manifest's settings, as the loader applied them to this process.
TEST(WindowsResources, ManifestGivesUtf8CodePagePerMonitorDpiAndCommonControls6) {
    // The manifest's UTF-8 code page setting is what makes the process-wide ANSI code page report
    // CP_UTF8.
    EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));

    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()), DPI_AWARENESS_PER_MONITOR_AWARE);

    // Version 6 of the common controls lives in the side-by-side store; the plain name resolves
    // there only through the manifest's dependency.
    HMODULE controls = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(controls, nullptr);
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(controls, path.data(), static_cast<DWORD>(path.size())));
    // Loading by the plain name lands in the version 6 side-by-side folder only when the
    // manifest's dependency is in effect; otherwise the system copy is found and the folder name
    // is absent.
    EXPECT_NE(lowercase(path).find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."), std::wstring::npos)
        << testing::PrintToString(path);
    FreeLibrary(controls);
}
