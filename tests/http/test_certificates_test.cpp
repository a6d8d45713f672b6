// The certificates the test programs make for their loopback peers belong to one run: nothing of
// them is left in the temporary folder once the program ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/https_server.hpp"
#include "support/second_launcher.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

// Set in the program started again below: the file it names its certificates' folders in.
constexpr const char* report_variable = "QUORVEL_TEST_CERTIFICATES_REPORT";

TEST(TestCertificates, TheirFoldersAreRemovedWhenTheProgramEnds) {
    if (const char* report = std::getenv(report_variable)) {
        std::ofstream out(report);
        for (const auto* made : {&test_certificates(), &untrusted_certificates()}) {
            ASSERT_TRUE(fs::is_regular_file(made->ca_file));
            out << made->ca_file.parent_path().string() << "\n";
        }
        return;
    }
    const fs::path report =
        fs::temp_directory_path() / ("quorvel-certificates-" + std::to_string(std::random_device{}()));
    auto again = start_this_test_again(report_variable, report.string());
    ASSERT_TRUE(again) << again.error().text;
    auto end = platform::wait_for_process(*again);
    ASSERT_TRUE(end) << end.error().text;
    ASSERT_EQ(end->exit_code, std::optional<std::uint32_t>(0)) << "the program run again failed";
    std::ifstream in(report);
    std::string test_ca, impostor;
    std::getline(in, test_ca);
    std::getline(in, impostor);
    in.close();
    fs::remove(report);
    ASSERT_FALSE(test_ca.empty() || impostor.empty()) << "the program named no folders";
    EXPECT_FALSE(fs::exists(test_ca)) << test_ca;
    EXPECT_FALSE(fs::exists(impostor)) << impostor;
}

}  // namespace
}  // namespace quorvel::test
