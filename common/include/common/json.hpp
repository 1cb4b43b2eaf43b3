#pragma once
// The project's one JSON reader. It parses a whole text into a tree that keeps
// each number's literal (so that integer literals are told from fractions),
// object members in document order (duplicates included: records refuse them,
// maps keep the last) and the position where reading stood after each value, so
// that typed readers can report "… at line L column C" as a streaming reader
// would. Nesting deeper than kMaxDepth is refused.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace kavrin::json {

// Arrays and objects nested deeper than this are refused, so that no input can
// exhaust the stack of the reader or of the code that walks its tree.
constexpr std::size_t kMaxDepth = 128;

struct Position {
    std::uint32_t line = 1;
    std::uint32_t column = 0;  // bytes of the line read so far
};

enum class Kind { Null, Bool, Number, String, Array, Object };

struct Member;

struct Value {
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;             // a string's content (UTF-8) or a number's literal
    std::vector<Value> items;     // Array
    std::vector<Member> members;  // Object, in document order
    Position end;                 // where reading stood after the value

    // A number literal without fraction or exponent.
    bool is_integer_literal() const;
    // The first member with this key, or null.
    const Value* find(std::string_view key) const;
};

struct Member {
    std::string key;
    Value value;
};

// The key of the first member, at any depth, that repeats a key of its own
// object; none when no object of the value has two members of one key.
// Text that comes from outside refuses such a value whole: two readers could
// otherwise each take another of the two.
std::optional<std::string> first_repeated_key(const Value& value);

// Parses one JSON value; only JSON white space may follow it.
Result<Value> parse(std::string_view text);

// " at line L column C", the position suffix of every reader message.
std::string at(Position position);

}  // namespace kavrin::json
