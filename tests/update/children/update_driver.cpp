// The Windows launcher's update check with only its window left out, for the self-update test
// under wine (tests/package/test_windows_self_update.py): it reads the manifest at the given
// address as this build's check does, answers "yes" to the prompt (printing it), downloads the
// package, verifies it against the given key and starts it passively, and then ends with status 0,
// as the launcher ends once the installer runs. Any other end is status 1, after the check's own
// line on standard error. The test CA (QUORVEL_TEST_CA_FILE) is trusted besides the system's.
// Usage: quorvel_update_driver MANIFEST_URL PUBLIC_KEY_BASE64 CURRENT_VERSION
#include <atomic>
#include <iostream>

#include "platform/update_install.hpp"
#include "support/trusted_client.hpp"
#include "update/self_update.hpp"

int main(int argc, char** argv) {
    using namespace quorvel;
    if (argc != 4) {
        std::cerr << "usage: quorvel_update_driver MANIFEST_URL PUBLIC_KEY_BASE64 CURRENT_VERSION\n";
        return 2;
    }
    test::trust_test_ca();
    auto settings = update::update_settings_of_this_build();
    settings.manifest_url = argv[1];
    settings.public_key_base64 = argv[2];
    settings.current_version = argv[3];

    std::atomic<bool> installer_started{false};
    const update::UpdateUi ui{
        .ask =
            [](const update::UpdatePrompt& prompt) {
                std::cout << "asked: " << prompt.title << "\n" << prompt.message << std::endl;
                return true;
            },
        .open_package = [&](const std::filesystem::path& package, bool elevated) -> Result<> {
            auto started = platform::start_passive_installer(package, elevated);
            if (started) installer_started = true;
            return started;
        },
        .end_program = [] {},
    };
    update::run_update_check(settings, ui);
    if (!installer_started) return 1;
    std::cout << "installer started" << std::endl;
    return 0;
}
