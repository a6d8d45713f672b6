#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.hpp"
#include "platform/sandbox.hpp"

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;

// Built paths are UTF-8 text with "/" and "\" as written; the file system sees one separator.
TEST(NativePath, BothSeparatorsBecomeTheSystemsOwn) {
    struct Row {
        std::string built;
        std::string expected;  ///< with "/" standing for the system's separator
    };
    const std::vector<Row> rows = {
        {"a/b\\c.txt", "a/b/c.txt"},
        {"inst\\minecraft\\versioncl.txt", "inst/minecraft/versioncl.txt"},
        {"/packs/one\\act.zip", "/packs/one/act.zip"},
        {"Carpeta ñ\\Ελληνικά/数据 𝄞", "Carpeta ñ/Ελληνικά/数据 𝄞"},
#ifdef _WIN32
        {"C:/Users/Ana\\AppData", "C:/Users/Ana/AppData"},
        // The system's names are UTF-16: bytes that are not UTF-8 cannot reach it as they are.
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
#endif
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.built);
        std::string expected = row.expected;
        for (auto& c : expected)
            if (c == '/') c = static_cast<char>(fs::path::preferred_separator);
        EXPECT_EQ(test::utf8_text(native_path(row.built)), expected);
    }
}

#ifdef _WIN32
TEST(DocumentsDir, IsTheKnownFolderTheSystemReports) {
    const auto documents = documents_dir();
    ASSERT_TRUE(documents);
    EXPECT_TRUE(fs::is_directory(test::utf8_path(*documents))) << *documents;
}
#endif

}  // namespace
}  // namespace quorvel::platform
