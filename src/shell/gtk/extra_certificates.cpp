#include "shell/gtk/extra_certificates.hpp"

#include <string>

#include <webkit2/webkit2.h>

#include "runtime/settings.hpp"

namespace quorvel::shell {
namespace {

// "localhost:47814" -> "localhost": the web view keys its exceptions by host alone.
std::string host_without_port(std::string host) {
    auto colon = host.rfind(':');
    if (colon != std::string::npos && host.find_first_not_of("0123456789", colon + 1) == std::string::npos)
        host.erase(colon);
    return host;
}

}  // namespace

void trust_extra_certificates(WebKitWebContext* context) {
    const std::string file = settings::extra_ca_file();
    if (file.empty()) return;
    GError* error = nullptr;
    GList* certificates = g_tls_certificate_list_new_from_file(file.c_str(), &error);
    if (error) {
        // The HTTP client reports the same file's absence on its first request; the page's media
        // then stay unloaded, which is all a missing file can cost here.
        g_error_free(error);
        return;
    }
    // The web view accepts a server by its exact certificate, not by the CA that signed it: the
    // file holds both, and each is allowed for the content host.
    const std::string host = host_without_port(settings::content_host());
    for (GList* item = certificates; item; item = item->next)
        webkit_web_context_allow_tls_certificate_for_host(context, G_TLS_CERTIFICATE(item->data), host.c_str());
    g_list_free_full(certificates, g_object_unref);
}

}  // namespace quorvel::shell
