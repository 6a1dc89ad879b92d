#pragma once

#include <expected>
#include <string>
#include <utility>

namespace morvex {

// A failure as a value. `message` is the sentence a person reads; `code` is a
// short machine name where callers must tell failures apart.
struct Error {
    std::string message;
    std::string code;
};

template <typename T> using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message, std::string code = {}) {
    return std::unexpected<Error>(Error{std::move(message), std::move(code)});
}

} // namespace morvex

// Returns the error of `expr` from the enclosing function, else yields its value.
#define TRY(expr)                                                                                            \
    ({                                                                                                       \
        auto&& morvexTryResult_ = (expr);                                                                    \
        if (!morvexTryResult_) return std::unexpected(std::move(morvexTryResult_).error());                  \
        std::move(morvexTryResult_).value();                                                                 \
    })

// For Result<void>: returns its error early, else continues.
#define TRY_VOID(expr)                                                                                       \
    do {                                                                                                     \
        auto&& morvexTryResult_ = (expr);                                                                    \
        if (!morvexTryResult_) return std::unexpected(std::move(morvexTryResult_).error());                  \
    } while (false)
