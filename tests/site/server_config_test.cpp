// The configurations `quorvel-site serve --print-config` prints are accepted by the real servers'
// own checkers once the maker's certificate placeholders are filled in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "certificates.hpp"
#include "server_config.hpp"

namespace {

namespace fs = std::filesystem;
using quorvel::site::WebServer;

// Replaces every occurrence. The next search starts after the inserted text, so a replacement that
// contains from is not matched again: a to aa on "a" gives "aa", not an endless loop.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ServerConfigTest : public testing::Test {
protected:
    void SetUp() override {
        // Named after the running test, so the two fixture tests never share a folder; remove_all
        // clears whatever an earlier run left there.
        folder_ =
            fs::temp_directory_path() /
            ("quorvel-server-config-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "out");
        // A fresh test CA for each test; the printed configuration only names placeholders, which
        // write_config swaps for these files.
        auto certificates = quorvel::site::ensure_certificates(folder_ / "ca");
        ASSERT_TRUE(certificates) << certificates.error().text;
        certificates_ = *certificates;
    }
    void TearDown() override { fs::remove_all(folder_); }

    /// The printed configuration with the test CA's certificate in place of the maker's.
    fs::path write_config(WebServer server, const std::string& name) {
        std::string text = quorvel::site::server_config(server, "localhost", (folder_ / "out").string());
        text = replaced(text, quorvel::site::certificate_placeholder, certificates_.cert_file.string());
        text = replaced(text, quorvel::site::key_placeholder, certificates_.key_file.string());
        // Only text with listen 443 followed by a space is rewritten, onto loopback port 47999;
        // output that lacks that text is written unchanged.
        text = replaced(text, "listen 443 ", "listen 127.0.0.1:47999 ");
        std::ofstream(folder_ / name) << text;
        return folder_ / name;
    }

    /// Runs `command` with its output kept, and returns its exit status with that output.
    std::pair<int, std::string> run(const std::string& command) {
        const fs::path output = folder_ / "output.txt";
        // The status is the raw value std::system returns, so only zero counts as success in the
        // tests.
        const int status = std::system((command + " >" + output.string() + " 2>&1").c_str());
        return {status, read_text(output)};
    }

    fs::path folder_;
    quorvel::site::ServeCertificates certificates_;
};

TEST_F(ServerConfigTest, NginxAcceptsThePrintedConfiguration) {
    const fs::path config = write_config(WebServer::nginx, "nginx.conf");
    // -t only checks the file; -e and the pid directive given with -g keep the error log and the
    // pid file inside the test folder.
    const auto [status, output] =
        run("/usr/sbin/nginx -t -c " + config.string() + " -e " + (folder_ / "error.log").string() + " -g 'pid " +
            (folder_ / "nginx.pid").string() + ";'");
    EXPECT_EQ(status, 0) << read_text(config) << output;
}

TEST_F(ServerConfigTest, CaddyAcceptsThePrintedConfiguration) {
    const fs::path config = write_config(WebServer::caddy, "Caddyfile");
    const auto [status, output] =
        run("HOME=" + folder_.string() + " XDG_DATA_HOME=" + folder_.string() + " XDG_CONFIG_HOME=" + folder_.string() +
            " /usr/bin/caddy validate --config " + config.string() + " --adapter caddyfile");
    EXPECT_EQ(status, 0) << read_text(config) << output;
}

TEST(ServerConfig, NamesTheTypesCacheRulesAndHostAMakerNeeds) {
    // Both kinds must name the host, the root, both launcher paths, both cache rules and the
    // certificate placeholder given or made here.
    for (const auto server : {WebServer::nginx, WebServer::caddy}) {
        const std::string text = quorvel::site::server_config(server, "content.example.org", "/srv/site");
        SCOPED_TRACE(text);
        EXPECT_NE(text.find("content.example.org"), std::string::npos);
        EXPECT_NE(text.find("/srv/site"), std::string::npos);
        EXPECT_NE(text.find("/launchs/"), std::string::npos);
        EXPECT_NE(text.find("/launcher/update.json"), std::string::npos);
        EXPECT_NE(text.find("Cache-Control \"no-cache\""), std::string::npos);
        EXPECT_NE(text.find("public, max-age=31536000, immutable"), std::string::npos);
        EXPECT_NE(text.find(quorvel::site::certificate_placeholder), std::string::npos);
        EXPECT_NE(text.find("ranges"), std::string::npos);  // the comment that says ranges are on
    }
    // The type list is checked on nginx's output alone; Caddy's output is held only to the shared
    // checks above.
    const std::string nginx = quorvel::site::server_config(WebServer::nginx, "h", "/r");
    for (const char* type : {"application/json json", "application/zip zip", "text/plain txt", "video/mp4 mp4"})
        EXPECT_NE(nginx.find(type), std::string::npos) << type;
}

}  // namespace
