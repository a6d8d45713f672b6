// Files read back in pieces, as a download reads a part it kept before asking for the rest.
#include "platform/file_streams.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.hpp"

namespace quorvel::platform {
namespace {

// Failures are reported with EXPECT rather than ASSERT, so the caller goes on and the content
// mismatch shows where writing went wrong.
std::string written(const std::filesystem::path& path, const std::string& content) {
    auto file = OutputFile::create(path);
    EXPECT_TRUE(file) << file.error().text;
    EXPECT_TRUE(file->write(content));
    EXPECT_TRUE(file->close());
    return content;
}

TEST(FileStreams, ReadingGivesEveryByteInOrderThenNothing) {
    test::TempFolder temp;
    struct Case {
        const char* title;
        std::string content;
        std::size_t piece;
    } cases[] = {
        {"empty", "", 4},
        {"smaller than a piece", "abc", 4},
        {"pieces and a rest", std::string(10'000, 'x') + "end", 4096},
        {"bytes of every value", std::string("\0\r\n\x1a\xff", 5), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto path = temp.path / "part";
        written(path, c.content);
        auto file = InputFile::open(path);
        ASSERT_TRUE(file) << file.error().text;
        std::string read_back;
        // A read returns how many bytes it put at the front of piece, and 0 at the end; for 10,003
        // bytes in 4096-byte pieces that is at most 4096 per read, 10,003 in all, then 0.
        std::string piece(c.piece, '\0');
        for (;;) {
            auto got = file->read(piece);
            ASSERT_TRUE(got) << got.error().text;
            if (*got == 0) break;
            ASSERT_LE(*got, c.piece);
            read_back.append(piece.data(), *got);
        }
        EXPECT_EQ(read_back, c.content);
        // A read after the end must give 0 again, not an error.
        auto after_the_end = file->read(piece);
        ASSERT_TRUE(after_the_end);
        EXPECT_EQ(*after_the_end, 0u);
    }
}

}  // namespace
}  // namespace quorvel::platform
