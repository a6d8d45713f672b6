/*
 * Makes and keeps the preview server's certificate files in one folder: a self-signed CA and a
 * certificate for localhost that the CA signs, each on its own P-256 key from new_key.
 * ensure_certificates reuses the folder when all four files are present. Otherwise it builds both
 * certificates through make_certificate, which adds each extension through add_extension, and
 * writes them with write_pem. It then joins the CA and server PEM text, read back with read_text,
 * into the trust file. The CA must be made first, because the server certificate names it as
 * issuer and is signed with its key.
 */
#include "certificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace quorvel::site {
namespace {

namespace fs = std::filesystem;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// prime256v1 is the P-256 curve; a failure gives an empty Key, which the caller checks for both
// keys.
Key new_key() { return Key(EVP_EC_gen("prime256v1"), EVP_PKEY_free); }

bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The issuer is passed as context so that a "keyid" authority key identifier can be taken from
    // it; for a self-signed certificate the caller passes the certificate itself.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) return false;
    // The -1 position appends the extension after any already present.
    bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate for `subject`, signed by `issuer_key` (and issued by `issuer`, or by itself).
Certificate make_certificate(EVP_PKEY* key, const char* subject, X509* issuer, EVP_PKEY* issuer_key, long serial,
                             long days, const std::vector<std::pair<int, const char*>>& extensions) {
    Certificate cert(X509_new(), X509_free);
    if (!cert) return cert;
    // Version field 2 is the zero-based encoding of an X.509 v3 certificate, the version that
    // carries extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // The certificate is valid from an hour before now, so a verifier whose clock lags by up to an
    // hour still accepts it; 3650 days puts notAfter 315,360,000 seconds ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(subject), -1, -1, 0);
    // With no issuer the certificate names itself as issuer, which makes it self-signed.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    // Any extension that cannot be made or added yields a null certificate, and callers report
    // that as a failure to make it.
    for (const auto& [nid, value] : extensions)
        if (!add_extension(cert.get(), issuer ? issuer : cert.get(), nid, value))
            return Certificate(nullptr, X509_free);
    // X509_sign returns the signature size, and zero on failure.
    if (X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) return Certificate(nullptr, X509_free);
    return cert;
}

Result<> write_pem(const fs::path& path, X509* cert, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return fail("cannot write " + path.string());
    // Exactly one of cert and key is given: a certificate file when cert is set, otherwise an
    // unencrypted private key.
    bool written = cert ? PEM_write_X509(file, cert) == 1
                        : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // A failed close counts as a failed write, since buffered PEM text may not have reached the
    // file.
    written = std::fclose(file) == 0 && written;
    if (!written) return fail("cannot write " + path.string());
    // Only key files are narrowed to owner read and write, and only after they are written.
    if (key) fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    return {};
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

Result<ServeCertificates> ensure_certificates(const fs::path& folder) {
    ServeCertificates files{folder / "ca.pem", folder / "server.pem", folder / "server.key", folder / "trust.pem"};
    std::error_code error;
    // An error while checking counts as missing. One missing file makes all four anew with a new
    // CA, so a launcher that trusted the old CA no longer trusts the new files.
    if (fs::exists(files.ca_file, error) && fs::exists(files.cert_file, error) && fs::exists(files.key_file, error) &&
        fs::exists(files.trust_file, error))
        return files;

    fs::create_directories(folder, error);
    if (error) return fail("cannot create " + folder.string() + ": " + error.message());
    Key ca_key = new_key(), server_key = new_key();
    if (!ca_key || !server_key) return fail("cannot make a key for the certificates");
    // The CA gets serial 1 and the server certificate serial 2. The CA's "hash" subject key
    // identifier is what the server's "keyid" authority key identifier copies.
    Certificate ca = make_certificate(ca_key.get(), "quorvel-site preview CA", nullptr, ca_key.get(), 1, 3650,
                                      {{NID_basic_constraints, "critical,CA:TRUE"},
                                       {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                       {NID_subject_key_identifier, "hash"}});
    if (!ca) return fail("cannot make the CA certificate");
    Certificate server = make_certificate(server_key.get(), "localhost", ca.get(), ca_key.get(), 2, 3650,
                                          {{NID_basic_constraints, "CA:FALSE"},
                                           {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
                                           {NID_ext_key_usage, "serverAuth"},
                                           {NID_authority_key_identifier, "keyid"}});
    if (!server) return fail("cannot make the server certificate");

    if (auto w = write_pem(files.ca_file, ca.get(), nullptr); !w) return std::unexpected(w.error());
    if (auto w = write_pem(files.cert_file, server.get(), nullptr); !w) return std::unexpected(w.error());
    if (auto w = write_pem(files.key_file, nullptr, server_key.get()); !w) return std::unexpected(w.error());
    std::ofstream trust(files.trust_file, std::ios::binary | std::ios::trunc);
    // The trust file is the two PEM texts just written, CA first, read back from disk.
    trust << read_text(files.ca_file) << read_text(files.cert_file);
    trust.close();
    // This is checked after close, so a failure to flush is caught too.
    if (!trust) return fail("cannot write " + files.trust_file.string());
    return files;
}

}  // namespace quorvel::site
