#include <iconv.h>

#include <cerrno>

#include "platform/charset.hpp"

namespace quorvel::platform {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

class Converter {
public:
    explicit Converter(const std::string& from) : handle_(::iconv_open("UTF-8", from.c_str())) {}
    ~Converter() {
        if (valid()) ::iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open's failure value is the all-ones pointer; there is no other way to name it.
    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }  // NOLINT(performance-no-int-to-ptr)
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

}  // namespace

std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& encoding) {
    Converter converter(encoding);
    if (!converter.valid()) return std::nullopt;

    std::string out;
    char buffer[4096];
    auto* in = const_cast<char*>(bytes.data());  // iconv never writes through its input
    std::size_t in_left = bytes.size();
    while (in_left > 0) {
        char* to = buffer;
        std::size_t to_left = sizeof buffer;
        const bool failed = ::iconv(converter.get(), &in, &in_left, &to, &to_left) == static_cast<std::size_t>(-1);
        const int error = failed ? errno : 0;
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (!failed || error == E2BIG) continue;
        out.append(replacement);
        if (error == EILSEQ) {
            // One refused byte is one U+FFFD; what follows it is read afresh.
            ++in;
            --in_left;
        } else {
            // A sequence cut short by the end of the input.
            in_left = 0;
        }
    }
    // A stateful encoding (ISO-2022-JP) may still owe the text it held back.
    char* to = buffer;
    std::size_t to_left = sizeof buffer;
    ::iconv(converter.get(), nullptr, nullptr, &to, &to_left);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    return out;
}

}  // namespace quorvel::platform
