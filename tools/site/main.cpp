// quorvel-site: the makers' tool. Builds the tree a content server serves from a site folder,
// makes the update-signing key, signs launcher updates, and serves a built tree on loopback.
#include <CLI/CLI.hpp>

#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include "base/base64.hpp"
#include "build_site.hpp"
#include "keygen.hpp"
#include "secret_key.hpp"
#include "serve_site.hpp"
#include "sign_update.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;

struct SignOptions {
    fs::path package;
    std::string version;
    std::string notes;
    std::string url;
    std::string content_host;
    std::string platform = "linux-x86_64";
    fs::path secret_key = "quorvel-site.key";
    fs::path manifest = "launcher/update.json";
    std::string pub_date;
};

Result<> sign_update(const SignOptions& o) {
    std::ifstream key_in(o.secret_key, std::ios::binary);
    if (!key_in)
        return fail("cannot read the secret key " + o.secret_key.string() + " (make one with quorvel-site keygen)");
    std::string key_text{std::istreambuf_iterator<char>(key_in), std::istreambuf_iterator<char>()};
    auto key = site::read_secret_key(key_text);
    if (!key) return fail(o.secret_key.string() + ": " + key.error().text);

    std::string url = o.url;
    if (url.empty() && !o.content_host.empty())
        url = "https://" + o.content_host + "/launcher/" + o.package.filename().string();
    if (url.empty()) return fail("give the package's address with --url, or --content-host to put it under /launcher/");

    const auto timestamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string trusted =
        "timestamp:" + std::to_string(timestamp) + "\tfile:" + o.package.filename().string() + "\thashed";
    auto signature = site::sign_file(*key, o.package, trusted);
    if (!signature) return std::unexpected(signature.error());
    const std::string signature_text = update::write_signature(*signature, "signature from quorvel-site secret key");

    site::UpdateEntry entry{o.version,  o.notes, o.pub_date.empty() ? site::now_rfc3339() : o.pub_date,
                            o.platform, url,     signature_text};
    if (auto written = site::write_manifest(o.manifest, entry); !written) return written;
    const fs::path signature_file = o.package.string() + ".minisig";
    std::ofstream(signature_file, std::ios::binary | std::ios::trunc) << signature_text;
    std::cout << "signature: " << signature_file.string() << "\n"
              << "manifest: " << o.manifest.string() << " (" << o.platform << ", " << o.version << ")\n"
              << "upload the package to " << url << "\n";
    return {};
}

Result<> serve(const fs::path& out, int port, fs::path ca_folder) {
    if (!fs::is_directory(out)) return fail(out.string() + " is not a folder (build one with quorvel-site build)");
    if (ca_folder.empty())
        ca_folder = fs::absolute(out).parent_path() / (fs::absolute(out).filename().string() + "-ca");
    auto certificates = site::ensure_certificates(ca_folder);
    if (!certificates) return std::unexpected(certificates.error());
    auto server = site::SiteServer::start(out, port, *certificates, [](const std::string& line) {
        std::cout << line << '\n' << std::flush;
    });
    if (!server) return std::unexpected(server.error());
    const int bound = (*server)->port();
    std::cout << "Serving " << out.string() << " at https://localhost:" << bound << "/\n"
              << "Launcher settings for this server:\n"
              << "  -DQUORVEL_CONTENT_HOST=localhost:" << bound << "\n"
              << "  -DQUORVEL_EXTRA_CA_FILE=" << fs::absolute(certificates->trust_file).string() << "\n"
              << "(the site must be built with --content-host localhost:" << bound << ")\n"
              << "Ready.\n"
              << std::flush;  // whoever started the server waits for this line
    (*server)->wait();
    return {};
}

int report(const Result<>& result) {
    if (result) return 0;
    std::cerr << "quorvel-site: " << result.error().text << "\n";
    return 1;
}

int run(int argc, char** argv) {
    CLI::App app{"quorvel-site: build, sign and preview what a Quorvel Launcher content server serves", "quorvel-site"};
    app.require_subcommand(1);

    site::BuildOptions build;
    std::string compression = "deflate";
    auto* build_command = app.add_subcommand("build", "Write the whole served tree of a site folder into OUT");
    build_command->add_option("SITE", build.site, "folder holding site.json")
        ->required()
        ->check(CLI::ExistingDirectory);
    build_command->add_option("OUT", build.out, "folder to write (absent, empty, or an earlier build)")->required();
    build_command->add_option("--content-host", build.content_host, "use this host instead of site.json's");
    build_command->add_option("--compression", compression, "archive entries' compression")
        ->check(CLI::IsMember({"deflate", "store", "bzip2", "zstd"}));

    fs::path secret_file = "quorvel-site.key", public_file = "quorvel-site.pub";
    bool force = false;
    auto* keygen_command =
        app.add_subcommand("keygen", "Make the key pair that signs launcher updates (minisign format)");
    keygen_command->add_option("--secret-key", secret_file, "where to write the secret key");
    keygen_command->add_option("--public-key", public_file, "where to write the public key");
    keygen_command->add_flag("--force", force, "replace an existing secret key");

    SignOptions sign;
    auto* sign_command = app.add_subcommand("sign-update", "Sign a launcher package and write its update.json entry");
    sign_command->add_option("PACKAGE", sign.package, "the package file")->required()->check(CLI::ExistingFile);
    sign_command->add_option("--version", sign.version, "its semantic version")->required();
    sign_command->add_option("--notes", sign.notes, "release notes shown to players")->required();
    sign_command->add_option("--url", sign.url, "https address the package is downloaded from");
    sign_command->add_option("--content-host", sign.content_host, "serve it at https://HOST/launcher/<file name>");
    sign_command->add_option("--platform", sign.platform, "platform key")
        ->check(CLI::IsMember({"linux-x86_64", "windows-x86_64"}));
    sign_command->add_option("--secret-key", sign.secret_key, "the secret key");
    sign_command->add_option("--manifest", sign.manifest, "the manifest to write or extend");
    sign_command->add_option("--pub-date", sign.pub_date, "publication time, RFC 3339 (now when not given)");

    fs::path serve_out, ca_folder;
    int port = 8443;
    auto* serve_command = app.add_subcommand("serve", "Serve a built tree over HTTPS on 127.0.0.1");
    serve_command->add_option("OUT", serve_out, "the built tree")->required();
    serve_command->add_option("--port", port, "port (0 picks a free one)")->check(CLI::Range(0, 65535));
    serve_command->add_option("--ca-dir", ca_folder,
                              "folder of the certificates (made once; default OUT-ca beside OUT)");

    CLI11_PARSE(app, argc, argv);

    if (*build_command) {
        static const std::map<std::string, zip::Method> methods{{"deflate", zip::Method::deflate},
                                                                {"store", zip::Method::stored},
                                                                {"bzip2", zip::Method::bzip2},
                                                                {"zstd", zip::Method::zstd}};
        build.method = methods.at(compression);
        return report(site::build_site(build));
    }
    if (*keygen_command) return report(site::keygen(secret_file, public_file, force));
    if (*sign_command) return report(sign_update(sign));
    return report(serve(serve_out, port, ca_folder));
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        // Only running out of memory or threads gets here; it still ends with a reason.
        std::cerr << "quorvel-site: " << e.what() << "\n";
        return 1;
    }
}
