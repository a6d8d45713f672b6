/*
 * The tests check passive_installer_command, which picks how an update package runs unattended
 * from its final extension, in any letter case. For an .msi it goes through msiexec with "/i", the
 * path and "/passive", and the path is quoted when it holds a blank. For an .exe it passes "/P"
 * alone. Any other name is refused with an error that ends with the package.
 */
#include <gtest/gtest.h>

#include "platform/passive_installer.hpp"

namespace quorvel::platform {
namespace {

TEST(PassiveInstaller, ThePackagesTypeDecidesHowItRunsUnattended) {
    struct Row {
        const char* package;
        bool through_msiexec;
        const char* parameters;
    };
    const Row rows[] = {
        {R"(C:\Users\Ana\AppData\Local\launcher\updates\quorvel-launcher_1.5.0_x64.msi)", true,
         R"(/i C:\Users\Ana\AppData\Local\launcher\updates\quorvel-launcher_1.5.0_x64.msi /passive)"},
        {R"(C:\Users\Ana María\updates\Quorvel.MSI)", true, R"(/i "C:\Users\Ana María\updates\Quorvel.MSI" /passive)"},
        {R"(C:\Users\Ana María\updates\quorvel-launcher_1.5.0_x64-setup.exe)", false, "/P"},
        {R"(C:\updates\SETUP.EXE)", false, "/P"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.package);
        auto command = passive_installer_command(row.package);
        ASSERT_TRUE(command) << command.error().text;
        EXPECT_EQ(command->through_msiexec, row.through_msiexec);
        EXPECT_EQ(command->parameters, row.parameters);
    }
}

TEST(PassiveInstaller, AnyOtherFileIsRefusedByName) {
    // ".msi.part" is refused because only the last extension counts; "msi" without a dot and the
    // empty name are refused too.
    for (const char* package : {R"(C:\updates\quorvel.zip)", R"(C:\updates\quorvel.msi.part)", "msi", ""}) {
        SCOPED_TRACE(package);
        auto command = passive_installer_command(package);
        ASSERT_FALSE(command);
        EXPECT_EQ(command.error().text,
                  std::string("the update package is neither an .msi nor an .exe installer: ") + package);
    }
}

}  // namespace
}  // namespace quorvel::platform
