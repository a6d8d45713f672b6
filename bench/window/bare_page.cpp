// The page the launcher shows, in a bare web view: the same built-in files served under the same
// scheme, in a 1280 × 720 window, with the web view's defaults and no bridge, no commands and no
// profile. The start-up bench compares the launcher against it.
//
// Run: bench_bare_page [CA file HOST]
// Prints "load-finished <seconds>" (from the process's start) once the page has loaded, then stays
// open until it is killed, so that its memory can be read. The CA file, when given, is trusted for
// HOST (the page's content host without its port), as the bench's launcher trusts it for the videos.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/core/page_location.hpp"
#include "shell/core/page_request.hpp"

namespace {

double seconds_since_process_start() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The process's start in the same clock: field 22 of /proc/self/stat, in clock ticks since boot.
    FILE* stat = std::fopen("/proc/self/stat", "r");
    if (!stat) return -1;
    char text[1024] = {};
    const size_t read = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    text[read] = '\0';
    const char* fields = std::strrchr(text, ')');
    if (!fields) return -1;
    unsigned long long start_ticks = 0;
    // After ")": state is field 3; starttime is field 22.
    if (std::sscanf(fields + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &start_ticks) != 1)
        return -1;
    const double start = static_cast<double>(start_ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - start;
}

void on_page_request(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto* response = new quorvel::shell::PageResponse(quorvel::shell::answer_page_request(path ? path : ""));
    GBytes* body = g_bytes_new_with_free_func(
        response->body.data(), response->body.size(),
        [](gpointer p) { delete static_cast<quorvel::shell::PageResponse*>(p); }, response);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, g_bytes_get_size(body));
    webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response->status),
                                          std::string(response->reason).c_str());
    webkit_uri_scheme_response_set_content_type(answer, std::string(response->mime_type).c_str());
    webkit_uri_scheme_request_finish_with_response(request, answer);
    g_object_unref(answer);
    g_object_unref(stream);
    g_bytes_unref(body);
}

void trust(WebKitWebContext* context, const char* ca_file, const char* host) {
    GError* error = nullptr;
    GList* certificates = g_tls_certificate_list_new_from_file(ca_file, &error);
    if (error) {
        std::fprintf(stderr, "%s: %s\n", ca_file, error->message);
        g_error_free(error);
        return;
    }
    for (GList* item = certificates; item; item = item->next)
        webkit_web_context_allow_tls_certificate_for_host(context, G_TLS_CERTIFICATE(item->data), host);
    g_list_free_full(certificates, g_object_unref);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    static bool reported = false;
    if (event != WEBKIT_LOAD_FINISHED || reported) return;
    reported = true;
    std::printf("load-finished %.3f\n", seconds_since_process_start());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Quorvel bare page");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);

    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context, quorvel::shell::page_scheme, on_page_request, nullptr, nullptr);
    if (argc > 2) trust(context, argv[1], argv[2]);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    gtk_widget_set_size_request(GTK_WIDGET(view), 1280, 720);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(view, quorvel::shell::built_in_page.start_address);

    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    gtk_main();
    return 0;
}
