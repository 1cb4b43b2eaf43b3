#pragma once
// Errors as values: a chain of messages, outermost first. Fallible operations
// return Result<T>; callers add context with Error::context and the command
// boundary shows either the outermost message or the whole chain.

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kavrin {

class Error {
public:
    explicit Error(std::string_view message) { chain_.emplace_back(message); }

    // Returns this error with `outer` placed in front of its chain.
    [[nodiscard]] Error context(std::string_view outer) const&;
    [[nodiscard]] Error context(std::string_view outer) &&;

    const std::string& message() const { return chain_.front(); }
    // The whole chain, each cause behind ": ".
    std::string full() const;
    const std::vector<std::string>& chain() const { return chain_; }

    bool operator==(const Error&) const = default;

private:
    std::vector<std::string> chain_;
};

// Either a value or an Error. Tested with `if (!result)`.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    explicit operator bool() const { return state_.index() == 0; }
    bool ok() const { return state_.index() == 0; }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const& { return std::get<1>(state_); }
    Error&& error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, Error> state_;
};

// Result of an operation that yields nothing but may fail.
struct Unit {
    bool operator==(const Unit&) const = default;
};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace kavrin
