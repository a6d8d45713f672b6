#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace quorvel::shell {

/// Test and demo builds: the web view accepts the certificates in the build's extra PEM file for
/// the content host, as the HTTP client trusts that file. Production builds have no such file.
void trust_extra_certificates(WebKitWebContext* context);

}  // namespace quorvel::shell
