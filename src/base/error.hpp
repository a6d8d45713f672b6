#pragma once
#include <expected>
#include <string>

namespace quorvel {

/// What kind of failure it is, where a caller decides on it; most are `other`.
enum class ErrorKind {
    other,
    refused_redirect,  ///< a request was sent away from https and not followed
};

/// A failure: `text` is what the page receives as the rejection value.
struct Error {
    std::string text;
    ErrorKind kind = ErrorKind::other;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error{std::move(text)}); }

}  // namespace quorvel
