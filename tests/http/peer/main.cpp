// The client tests' HTTPS peer as a program of its own, for a test program that cannot serve TLS
// itself (the Windows one, under wine): it serves the test routes on two loopback servers, one
// with the test CA's certificate and one with an impostor's, and a control port through which the
// test program makes servers of its own (peer/control.hpp); prints
// "<trusted port> <untrusted port> <control port> <test CA file>" on one line and serves until it
// is ended.
// Usage: quorvel_https_peer CERTIFICATES_FOLDER (the certificates are kept there between runs).
#include <pthread.h>

#include <csignal>
#include <iostream>

#include "peer/control.hpp"
#include "peer/routes.hpp"

int main(int argc, char** argv) {
    using namespace quorvel::test;
    // Blocked before the servers start their threads, so the ending signal reaches sigwait alone.
    sigset_t endings;
    sigemptyset(&endings);
    sigaddset(&endings, SIGTERM);
    sigaddset(&endings, SIGINT);
    sigaddset(&endings, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);

    if (argc != 2) {
        std::cerr << "usage: quorvel_https_peer CERTIFICATES_FOLDER\n";
        return 2;
    }
    const TestCertificates trusted_set = kept_certificates(argv[1], "Quorvel Test CA");
    HttpsServer trusted(trusted_set);
    const TestCertificates untrusted_set = kept_certificates(argv[1], "Quorvel Impostor CA");
    HttpsServer untrusted(untrusted_set);
    serve_client_test_routes(trusted);
    serve_client_test_routes(untrusted);
    const ControlServer control(trusted_set, untrusted_set);
    // The CA file last: its folder's name has blanks.
    std::cout << trusted.port() << ' ' << untrusted.port() << ' ' << control.port() << ' '
              << trusted_set.ca_file.string() << std::endl;

    int ending = 0;
    sigwait(&endings, &ending);
    return 0;
}
