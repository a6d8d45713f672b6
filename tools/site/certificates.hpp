#pragma once
#include <filesystem>

#include "base/error.hpp"

// The preview server's certificates: a CA made once per folder and a certificate for localhost
// and 127.0.0.1 that it signs. Kept, so a launcher built to trust them keeps doing so.

namespace quorvel::site {

struct ServeCertificates {
    std::filesystem::path ca_file;    // the CA certificate
    std::filesystem::path cert_file;  // the server's certificate
    std::filesystem::path key_file;   // the server's private key
    /// What a launcher build trusts (QUORVEL_EXTRA_CA_FILE): the CA for the HTTP client and the
    /// server's own certificate, which the web view accepts for the content host.
    std::filesystem::path trust_file;
};

/// Uses the files in `folder` when they are all there; otherwise makes them.
Result<ServeCertificates> ensure_certificates(const std::filesystem::path& folder);

}  // namespace quorvel::site
