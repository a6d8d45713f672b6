#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "instances/config_file.hpp"
#include "platform/paths.hpp"
#include "platform/sandbox.hpp"
#include "support/documents_folder.hpp"

namespace quorvel::instances {
namespace {

namespace fs = std::filesystem;
using test::Sandbox;

// The list's folder, its file and its lock are made and used where the Documents folder is, even
// when its name holds letters that no ANSI code page has, and nowhere else.
TEST(ConfigLocation, TheListRoundTripsInADocumentsFolderBeyondTheCodePage) {
    if (!test::documents_folder_can_move()) GTEST_SKIP() << "moves the user's Documents folder: run under wine only";
    Sandbox sandbox;
    const fs::path documents = sandbox.path() / test::utf8_path("Documentos de Ñandú 日本 𝄞");
    fs::create_directories(documents);
    test::DocumentsFolder redirected(documents);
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
