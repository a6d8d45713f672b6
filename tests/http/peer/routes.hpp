#pragma once
#include "support/https_server.hpp"

namespace quorvel::test {

/// The answers the HTTP client's tests ask for, each under its own path:
/// "/a.json" (200, a JSON body), "/short" (a body that breaks off), "/hung" (an answer held back
/// for 4 s), "/stalled" (headers, then silence), "/1000", "/1001", "/chunked-1000",
/// "/chunked-1001" (bodies of those lengths), "/big" (4 MiB and one byte), "/slow" (100 bytes at
/// one per 200 ms), "/moved-relative" and "/moved-absolute" (redirects that end at "/a.json"),
/// "/moved-to-http" (a redirect to the same server over http). Other paths answer 404.
void serve_client_test_routes(HttpsServer& server);

}  // namespace quorvel::test
