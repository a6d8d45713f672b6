#pragma once
#include <expected>
#include <string>

namespace quorvel {

/// A failure: `text` is what the page receives as the rejection value.
struct Error {
    std::string text;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error{std::move(text)}); }

}  // namespace quorvel
