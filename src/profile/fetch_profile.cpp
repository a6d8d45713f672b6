#include "profile/fetch_profile.hpp"

#include "http/http_client.hpp"
#include "http/http_text.hpp"
#include "profile/profile_prefetch.hpp"
#include "profile/read_profile.hpp"
#include "runtime/console.hpp"
#include "runtime/settings.hpp"
#include "server_contract/profile_path.hpp"

namespace quorvel::profile {

std::string profile_address(const std::string& key) {
    return "https://" + settings::content_host() + "/" + server_contract::profile_path(key);
}

ProfileOutcome fetch_profile(const std::string& key) {
    auto address = profile_address(key);
    console::out(address);
    if (auto prefetched = take_prefetched_profile(key)) return std::move(*prefetched);
    return fetch_profile_at(address);
}

ProfileOutcome fetch_profile_at(const std::string& address) {
    auto response = http::get(address);
    // Why no answer came is not kept: every such case shows the no-instance state, except a
    // redirect away from https, which is the server's fault and not a missing profile.
    if (!response && http::is_refused_redirect(response.error())) return Failed{response.error().text};
    if (!response || !response->success()) return NotAvailable{};
    if (response->body_error) return Failed{response->body_error->text};
    auto profile = read_profile(http::decode_text(response->body, response->content_type));
    if (!profile) return Failed{profile.error().text};
    return Fetched{std::move(*profile)};
}

}  // namespace quorvel::profile
