// quorvel-site: the makers' tool. Builds the tree a content server serves from a site folder,
// makes the update-signing key, signs launcher updates, and serves a built tree on loopback.
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <map>

#include "build_site.hpp"
#include "check_site.hpp"
#include "keygen.hpp"
#include "public_check.hpp"
#include "publish.hpp"
#include "serve_site.hpp"
#include "server_config.hpp"
#include "sign_update.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;

// Runs the serve command. It refuses an OUT that is not a folder, makes or reuses the
// certificates, starts the server and blocks in wait() until it stops.
Result<> serve(const fs::path& out, int port, fs::path ca_folder) {
    if (!fs::is_directory(out)) return fail(out.string() + " is not a folder (build one with quorvel-site build)");
    // The default certificate folder sits beside OUT, outside the served tree: OUT "build" in
    // /home/u gives /home/u/build-ca.
    if (ca_folder.empty())
        ca_folder = fs::absolute(out).parent_path() / (fs::absolute(out).filename().string() + "-ca");
    auto certificates = site::ensure_certificates(ca_folder);
    if (!certificates) return std::unexpected(certificates.error());
    // Each log line from the server is printed and flushed at once, so whoever reads the output
    // sees it as it happens.
    auto server = site::SiteServer::start(out, port, *certificates, [](const std::string& line) {
        std::cout << line << '\n' << std::flush;
    });
    if (!server) return std::unexpected(server.error());
    // The bound port is read back from the server rather than taken from `port`, so --port 0
    // reports the port actually chosen.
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

// Turns any Result into an exit code: 0 on success, or 1 after printing the error text behind the
// tool's name.
template <class T>
int report(const Result<T>& result) {
    if (result) return 0;
    std::cerr << "quorvel-site: " << result.error().text << "\n";
    return 1;
}

int run(int argc, char** argv) {
    CLI::App app{"quorvel-site: build, sign and preview what a Quorvel Launcher content server serves", "quorvel-site"};
    // Exactly one subcommand must be named; the dispatch after parsing tests them in turn and
    // relies on this.
    app.require_subcommand(1);

    site::BuildOptions build;
    // Kept as text for the IsMember check, and mapped to a zip::Method only after parsing.
    std::string compression = "deflate";
    auto* build_command = app.add_subcommand("build", "Write the whole served tree of a site folder into OUT");
    build_command->add_option("SITE", build.site, "folder holding site.json")
        ->required()
        ->check(CLI::ExistingDirectory);
    // OUT is not required to exist, since build_site accepts an absent folder.
    build_command->add_option("OUT", build.out, "folder to write (absent, empty, or an earlier build)")->required();
    build_command->add_option("--content-host", build.content_host, "use this host instead of site.json's");
    build_command->add_option("--compression", compression, "archive entries' compression")
        ->check(CLI::IsMember({"deflate", "store", "bzip2", "zstd"}));

    fs::path check_folder;
    std::string check_host;
    auto* check_command = app.add_subcommand(
        "check", "Report what a build of SITE would serve (keys, instance folders, updates) and its warnings");
    check_command->add_option("SITE", check_folder, "folder holding site.json")
        ->required()
        ->check(CLI::ExistingDirectory);
    check_command->add_option("--content-host", check_host, "use this host instead of site.json's");

    site::PublishOptions publish;
    auto* publish_command =
        app.add_subcommand("publish", "Upload a built tree with rclone, keeping the remote a working site throughout");
    publish_command->add_option("OUT", publish.out, "the built tree")->required()->check(CLI::ExistingDirectory);
    publish_command->add_option("REMOTE", publish.remote, "rclone's name:path (or a local folder)")->required();
    publish_command->add_flag("--dry-run", publish.dry_run, "print the plan and send nothing");
    publish_command->add_option("--rclone", publish.rclone, "the rclone program (default: rclone on PATH)");
    // Read only by publish; left empty, no check follows the upload.
    std::string public_address;
    publish_command->add_option("--check", public_address,
                                "afterwards, fetch every profile from this public address (https://HOST) and ask "
                                "for each archive and list it names");

    // The defaults are relative names, so keygen writes into the current folder unless told
    // otherwise.
    fs::path secret_file = "quorvel-site.key", public_file = "quorvel-site.pub";
    bool force = false;
    auto* keygen_command =
        app.add_subcommand("keygen", "Make the key pair that signs launcher updates (minisign format)");
    keygen_command->add_option("--secret-key", secret_file, "where to write the secret key");
    keygen_command->add_option("--public-key", public_file, "where to write the public key");
    keygen_command->add_flag("--force", force, "replace an existing secret key");

    site::SignOptions sign;
    std::string platform_keys;
    // Builds the list of accepted platform keys for --platform's help text, each preceded by a
    // space.
    for (std::string_view key : site::update_platforms) platform_keys += " " + std::string(key);
    auto* sign_command = app.add_subcommand("sign-update", "Sign a launcher package and write its update.json entry");
    sign_command->add_option("PACKAGE", sign.package, "the package file")->required()->check(CLI::ExistingFile);
    sign_command->add_option("--version", sign.version,
                             "its semantic version (default: the version a .deb or Windows package records; "
                             "refused when it differs)");
    sign_command->add_option("--notes", sign.notes, "release notes shown to players")->required();
    sign_command->add_option("--url", sign.url, "https address the package is downloaded from");
    sign_command->add_option("--content-host", sign.content_host, "serve it at https://HOST/launcher/<file name>");
    sign_command->add_option("--platform", sign.platform,
                             "the manifest key the package is offered under (default linux-x86_64):" + platform_keys);
    sign_command->add_option("--secret-key", sign.secret_key, "the secret key");
    sign_command->add_option("--out", sign.out,
                             "folder for update.json, the package and its signature (default static/launcher, "
                             "so the next build carries them)");
    sign_command->add_option("--pub-date", sign.pub_date, "publication time, RFC 3339 (now when not given)");

    fs::path serve_out, ca_folder;
    // The default is 8443; 0 lets the server pick a free port, which serve() then reports.
    int port = 8443;
    auto* serve_command = app.add_subcommand("serve", "Serve a built tree over HTTPS on 127.0.0.1");
    // OUT is optional here because --print-config needs no built tree; the serving path checks for
    // it itself.
    serve_command->add_option("OUT", serve_out, "the built tree");
    serve_command->add_option("--port", port, "port (0 picks a free one)")->check(CLI::Range(0, 65535));
    serve_command->add_option("--ca-dir", ca_folder,
                              "folder of the certificates (made once; default OUT-ca beside OUT)");
    // These are used only with --print-config; the needs() calls below refuse --content-host and
    // --root without it.
    std::string config_server, config_host = "content.example.org";
    fs::path config_root = "/srv/out";
    static const std::map<std::string, site::WebServer> web_servers{{"nginx", site::WebServer::nginx},
                                                                    {"caddy", site::WebServer::caddy}};
    auto* print_config = serve_command
                             ->add_option("--print-config", config_server,
                                          "print a configuration for your own nginx or caddy instead of serving")
                             ->check(CLI::IsMember({"nginx", "caddy"}));
    serve_command->add_option("--content-host", config_host, "with --print-config: the host it serves")
        ->needs(print_config);
    serve_command->add_option("--root", config_root, "with --print-config: where the built tree lies on that host")
        ->needs(print_config);

    // On a parse error or --help, the macro returns the parser's exit code from run.
    CLI11_PARSE(app, argc, argv);

    if (*build_command) {
        static const std::map<std::string, zip::Method> methods{{"deflate", zip::Method::deflate},
                                                                {"store", zip::Method::stored},
                                                                {"bzip2", zip::Method::bzip2},
                                                                {"zstd", zip::Method::zstd}};
        // at() cannot fail here: --compression is limited to this map's four keys, and its default
        // is one of them.
        build.method = methods.at(compression);
        return report(site::build_site(build));
    }
    if (*check_command) {
        auto checked = site::check_site(check_folder, check_host);
        if (checked) std::cout << site::check_text(*checked);
        return report(checked);
    }
    if (*publish_command) {
        auto published = site::publish(publish);
        // The public check runs only after a successful upload that was not a dry run, and only
        // when --check was given. Otherwise the publish result alone decides the exit code.
        if (!published || publish.dry_run || public_address.empty()) return report(published);
        auto checked = site::check_published(publish.out, public_address);
        // check_published yields the number of requests it made.
        if (checked) std::cout << public_address << " answered all " << *checked << " requests\n";
        return report(checked);
    }
    if (*keygen_command) return report(site::keygen(secret_file, public_file, force));
    if (*sign_command) return report(site::sign_update(sign));
    // Only serve remains at this point. --print-config takes precedence over serving and needs no
    // OUT.
    if (!config_server.empty()) {
        std::cout << site::server_config(web_servers.at(config_server), config_host, config_root.string());
        return 0;
    }
    // A missing OUT exits with 2, apart from the 1 that report() uses for failures.
    if (serve_out.empty()) {
        std::cerr << "serve: OUT is required\n";
        return 2;
    }
    return report(serve(serve_out, port, ca_folder));
}

}  // namespace

// Wraps run so that an exception escaping it still prints a reason and exits with 1.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        // Only running out of memory or threads gets here; it still ends with a reason.
        std::cerr << "quorvel-site: " << e.what() << "\n";
        return 1;
    }
}
