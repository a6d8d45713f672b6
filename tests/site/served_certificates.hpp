#pragma once
#include <stdexcept>

#include "certificates.hpp"
#include "support/fake_discord.hpp"
#include "support/trusted_client.hpp"

namespace quorvel::test {

/// The preview server's certificates, made once per test program, and the client's trust in them.
inline const site::ServeCertificates& served_certificates() {
    static TempFolder folder;
    static const site::ServeCertificates certificates = [] {
        auto made = site::ensure_certificates(folder.path / "ca");
        if (!made) throw std::runtime_error(made.error().text);
        http::ClientOptions options;
        options.extra_ca_file = made->trust_file.string();
        use_client_options(std::move(options));
        return *made;
    }();
    return certificates;
}

}  // namespace quorvel::test
