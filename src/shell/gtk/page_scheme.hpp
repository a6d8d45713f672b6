#pragma once
#include <webkit2/webkit2.h>

namespace quorvel::shell {

/// Serves the built-in assets under the page scheme: the three page paths answer their file,
/// every other path answers 404.
void register_page_scheme(WebKitWebContext* context);

}  // namespace quorvel::shell
