/*
 * Checks the minisign reader, writer and verifier against files made by the real minisign tool.
 * The fixture makes a fresh key pair and a 26-byte package in a temporary folder. Its helpers
 * parse the tool's public key and signature text and verify the package, so each test only changes
 * the signature text, the package bytes or the key. Downloads are verified through a
 * PrivateDownload that has been written and finished first, and one test forks a child to verify
 * under a cap on its data size.
 */
#include "update/minisign.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "minisign_tool.hpp"
#include "platform/private_download.hpp"

namespace quorvel::test {
namespace {

using update::PublicKey;
using update::Signature;

class Minisign : public ::testing::Test {
protected:
    TemporaryFolder folder;
    MinisignKey key{folder.path / "ours"};
    fs::path package = folder.path / "package.deb";

    // The length is passed because the literal holds a NUL: 9 + 1 + 15 + 1 = 26 bytes, so both the
    // embedded zero and the 0xff byte reach the signed file.
    void SetUp() override { write_text(package, std::string("a package\0with every byte\xff", 26)); }

    PublicKey public_key() const {
        auto read = update::read_public_key(key.public_text());
        // EXPECT rather than ASSERT, since gtest's fatal assertions only work in void functions;
        // on failure the empty key from value_or lets the test go on and fail at verification.
        EXPECT_TRUE(read) << read.error().text;
        return read.value_or(PublicKey{});
    }
    static Signature signature_of(const std::string& text) {
        auto read = update::read_signature(text);
        EXPECT_TRUE(read) << read.error().text;
        return read.value_or(Signature{});
    }
    // Parses the key and the signature on every call, so a test may rewrite the package or pass
    // any text between calls.
    Result<> verify(const std::string& signature_text) const {
        return update::verify_file(public_key(), signature_of(signature_text), package);
    }
};

TEST_F(Minisign, ToolSignaturesVerifyInBothForms) {
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        std::string text = key.sign(package, legacy);
        // The tool's -l flag makes a legacy signature over the whole file; without it the
        // signature is prehashed, and the parsed flag must say which.
        EXPECT_EQ(signature_of(text).prehashed, !legacy);
        // The same file as an editor on Windows may save it: each line end carries "\r" (or more).
        for (std::string line_end : {"\n", "\r\n", "\r\r\n"}) {
            SCOPED_TRACE(line_end == "\n" ? "LF" : line_end == "\r\n" ? "CRLF" : "CR CR LF");
            std::string saved;
            // Rewrites every newline of the tool's text into the chosen ending and keeps every
            // other character as it was.
            for (char c : text) saved += c == '\n' ? line_end : std::string(1, c);
            auto verified = verify(saved);
            EXPECT_TRUE(verified) << verified.error().text;
        }
    }
}

// A download is verified through its open file: both forms, and a changed byte still fails.
TEST_F(Minisign, ADownloadIsVerifiedThroughItsOpenFile) {
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        const Signature signature = signature_of(key.sign(package, legacy));
        for (bool changed : {false, true}) {
            std::string bytes = read_text(package);
            // Flips the lowest bit of the sixth byte, so the download differs from the signed
            // package in exactly one bit.
            if (changed) bytes[5] ^= 1;
            // Clears the previous pass's download so each pass creates the file from nothing.
            fs::remove(folder.path / "download");
            auto download = platform::PrivateDownload::create(folder.path, "download");
            ASSERT_TRUE(download) << download.error().text;
            ASSERT_TRUE(download->write(bytes));
            ASSERT_TRUE(download->finish_writing());
            auto verified = update::verify_download(public_key(), signature, *download);
            // Verification must succeed for the unchanged bytes and fail for the changed ones, in
            // both forms.
            EXPECT_EQ(verified.has_value(), !changed);
        }
    }
}

// A legacy signature covers the whole file, which is mapped rather than read into the heap: with
// the process's data (heap and private writable memory) capped at 32 MiB over what it uses, a
// 96 MiB package still verifies.
TEST_F(Minisign, ALegacySignatureIsCheckedWithoutCopyingThePackage) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's own memory counts as data";
#else
    constexpr std::size_t size = std::size_t{96} * 1024 * 1024;
    {
        // Each 96 MiB buffer lives in its own block, so it is freed before the child measures its
        // data use.
        std::string big(size, 'q');
        write_text(package, big);
    }
    const Signature signature = signature_of(key.sign(package, true));
    auto download = platform::PrivateDownload::create(folder.path, "download");
    ASSERT_TRUE(download);
    {
        std::string big(size, 'q');
        ASSERT_TRUE(download->write(big));
    }
    ASSERT_TRUE(download->finish_writing());
    // Parsed before the fork, so the child does no work under the cap except the verification
    // itself.
    const PublicKey key_read = public_key();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ifstream status("/proc/self/status");
        std::string line;
        long data_kib = 0;
        while (std::getline(status, line))
            if (line.starts_with("VmData:")) data_kib = std::stol(line.substr(7));
        rlimit limit{};
        // The cap is the current use plus 32 MiB, in bytes: with VmData at 20000 kB it is (20000 +
        // 32768) * 1024 = 54034432 bytes, well under the 96 MiB that a heap copy of the package
        // would need.
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(data_kib + 32L * 1024) * 1024;
        // The child leaves only through _exit, which runs no destructors, so the child's copy of
        // the fixture never removes the temporary folder; 3 means the cap could not be set and 1 a
        // failed verification.
        if (::setrlimit(RLIMIT_DATA, &limit) != 0) ::_exit(3);
        try {
            ::_exit(update::verify_download(key_read, signature, *download) ? 0 : 1);
        } catch (...) {
            ::_exit(2);  // the package did not fit in the memory left
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Only exit code 0 passes: the child verified the whole package within the cap.
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST_F(Minisign, AnyChangedByteIsRefusedWithItsReason) {
    const std::string good = key.sign(package);
    const std::string comment_line = "trusted comment: timestamp:1 file:x";
    auto flip_in_line = [&](int line, std::size_t offset) {
        // Changes one base64 character of line `line` (0-based) to another valid one.
        std::string text = good;
        std::size_t at = 0;
        for (int i = 0; i < line; ++i) at = text.find('\n', at) + 1;
        char& c = text[at + offset];
        // Any character other than 'A' becomes 'A', and 'A' becomes 'B', so the text stays base64
        // but decodes to different bytes.
        c = c == 'A' ? 'B' : 'A';
        return text;
    };
    struct Case {
        const char* what;
        std::string signature;
        bool flip_package;
        std::string expected;
    } cases[] = {
        {"a byte of the package", good, true, "bad signature"},
        {"the signature bytes", flip_in_line(1, 30), false, "bad signature"},
        {"the trusted comment",
         [&] {
             std::string text = good;
             // Changes only the timestamp in the trusted comment and leaves the package signature
             // untouched.
             text.replace(text.find(comment_line), comment_line.size(), "trusted comment: timestamp:2 file:x");
             return text;
         }(),
         false, "bad trusted comment"},
        {"the global signature", flip_in_line(3, 10), false, "bad trusted comment"},
    };
    std::string original = read_text(package);
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = original;
        if (c.flip_package) bytes[5] ^= 0x01;
        // Written on every pass, so the cases that do not flip the package see the original bytes
        // again.
        write_text(package, bytes);
        auto verified = verify(c.signature);
        ASSERT_FALSE(verified);
        // A changed package or signature line yields "bad signature"; a changed trusted comment or
        // global signature yields "bad trusted comment", since the global signature is what covers
        // the comment.
        EXPECT_EQ(verified.error().text, c.expected);
    }
}

TEST_F(Minisign, AnotherKeysSignatureIsAWrongKeyId) {
    MinisignKey other(folder.path / "other");
    auto verified = verify(other.sign(package));
    ASSERT_FALSE(verified);
    auto theirs = update::read_public_key(other.public_text());
    ASSERT_TRUE(theirs);
    // The message names both key ids, the signer's first.
    EXPECT_EQ(verified.error().text, "wrong key id: the package was signed with key " +
                                         update::key_id_text(theirs->key_id) + ", the launcher trusts key " +
                                         update::key_id_text(public_key().key_id));
    // The id is printed the way the tool prints it in its public key's comment.
    EXPECT_NE(other.public_text().find(update::key_id_text(theirs->key_id)), std::string::npos);
}

TEST_F(Minisign, WrittenFilesMatchTheToolsByteForByte) {
    auto first_line_comment = [](const std::string& text) {
        // 19 is the length of "untrusted comment: ", so the length runs from just after that
        // prefix to the end of the first line.
        return text.substr(std::string("untrusted comment: ").size(), text.find('\n') - 19);
    };
    std::string public_text = key.public_text();
    // Writing back what was read, with the tool's own comment, must reproduce the tool's file
    // exactly, for the key and for both signature forms.
    EXPECT_EQ(update::write_public_key(public_key(), first_line_comment(public_text)), public_text);
    for (bool legacy : {false, true}) {
        std::string text = key.sign(package, legacy);
        EXPECT_EQ(update::write_signature(signature_of(text), first_line_comment(text)), text);
    }
}

TEST_F(Minisign, MalformedFilesAreRefused) {
    std::string good = key.sign(package);
    std::string pub = key.public_text();
    struct Case {
        const char* what;
        std::string text;
        bool is_key;
    } cases[] = {
        {"empty signature", "", false},
        {"no trusted comment", good.substr(0, good.find("trusted comment:")), false},
        {"signature line not base64", "untrusted comment: x\n!!!!\ntrusted comment: y\nAAAA\n", false},
        {"unknown algorithm",
         [&] {
             std::string text = good;
             auto line = text.find('\n') + 1;
             // Overwrites the first two characters of the signature line, which encode the start
             // of the algorithm tag, so the tag no longer names a known algorithm.
             text.replace(line, 2, "SU");  // "ID" in place of "ED"
             return text;
         }(),
         false},
        {"public key too short", "untrusted comment: x\nRWQ=\n", true},
        {"public key without comment", pub.substr(pub.find('\n') + 1), true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.is_key)
            EXPECT_FALSE(update::read_public_key(c.text));
        else
            EXPECT_FALSE(update::read_signature(c.text));
    }
}

}  // namespace
}  // namespace quorvel::test
