// A recursive-descent JSON parser (RFC 8259) that builds a Value tree. Strings
// are checked to be valid UTF-8 and escapes are decoded, surrogate pairs
// included; numbers are checked against the grammar and kept as literals.

#include "common/json.hpp"

#include "common/utf8.hpp"

#include <cstring>
#include <iterator>
#include <unordered_set>

namespace kavrin::json {

// True only for a Number whose literal has no fraction or exponent: "-12" passes, "1.0" and "1e3"
// do not. Nothing checks that the digits fit an integer type.
bool Value::is_integer_literal() const {
    return kind == Kind::Number && text.find_first_of(".eE") == std::string::npos;
}

// A linear scan in document order, so when keys repeat, the earliest member wins. Returns null
// when the key is missing. The pointer lives only as long as this value's members are unchanged.
const Value* Value::find(std::string_view key) const {
    for (const auto& member : members)
        if (member.key == key) return &member.value;
    return nullptr;
}

// Depth first: each member's value is searched before the next key of the same object is checked.
// For {"a":{"b":1,"b":2},"a":3} the answer is "b", not "a". An object's members are searched
// before its items. The set holds views into the keys, which outlive it, and the key found is
// copied out.
std::optional<std::string> first_repeated_key(const Value& value) {
    std::unordered_set<std::string_view> seen;
    for (const Member& member : value.members) {
        if (!seen.insert(member.key).second) return member.key;
        if (auto inner = first_repeated_key(member.value)) return inner;
    }
    for (const Value& item : value.items)
        if (auto inner = first_repeated_key(item)) return inner;
    return std::nullopt;
}

// Builds the suffix of every parser error. The line counts from 1, and the column is whatever the
// caller passes.
std::string at(Position position) {
    return " at line " + std::to_string(position.line) + " column " + std::to_string(position.column);
}

namespace {

// Reads the text in one pass, with pos_ as the only cursor. The line is tracked only by
// skip_whitespace: a raw newline inside a string is refused as a control character, so none goes
// uncounted.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Result<Value> document() {
        Value value;
        if (auto status = parse_value(value, 0); !status) return status.error();
        skip_whitespace();
        if (pos_ < text_.size()) return fail_here("trailing characters");
        return value;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::uint32_t line_ = 1;
    // Offset of the first byte after the last newline. here() counts its columns from this offset.
    std::size_t line_start_ = 0;
    // The items and members of the arrays and objects being read, innermost
    // last. Each array or object takes its own from here once it is whole, so
    // that its list is allocated once at its size instead of growing: reading
    // a large record is mostly allocation, and threads that read records side
    // by side share the allocator's locks.
    std::vector<Value> open_items_;
    // Works like open_items_, but for object members.
    std::vector<Member> open_members_;

    // Moves the entries from `begin` up to the end into `into`, then cuts the stack back to
    // `begin`. Entries below `begin`, which belong to the enclosing containers, stay pending.
    // Example: an outer array holds 2 pending items, and an inner one opened at begin = 2 adds 3
    // more. The inner array gets those 3, and the stack drops back to 2.
    template <class T>
    static void take_open(std::vector<T>& open, std::size_t begin, std::vector<T>& into) {
        into.reserve(open.size() - begin);
        into.insert(into.end(), std::make_move_iterator(open.begin() + static_cast<std::ptrdiff_t>(begin)),
                    std::make_move_iterator(open.end()));
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(begin), open.end());
    }

    // The column counts bytes from line_start_, starting at 0, so a multibyte UTF-8 character
    // takes more than one column.
    Position here() const { return {line_, static_cast<std::uint32_t>(pos_ - line_start_)}; }

    // Errors name the offending byte's own column, or the last column at the end.
    Error fail_here(std::string_view what) const {
        Position p = here();
        // A byte that is present gets its column counted from 1. In "[1,x]", x sits at offset 3
        // and is reported at column 4. At the end of the text, the column is the length of the
        // last line.
        if (pos_ < text_.size()) p.column += 1;
        return Error(std::string(what) + at(p));
    }
    // The column is not adjusted: it is where the text ran out.
    Error fail_eof(std::string_view what) const { return Error(std::string(what) + at(here())); }

    // Skips only the four JSON whitespace bytes. Only '\n' starts a line, so "\r\n" counts as one
    // line.
    void skip_whitespace() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++pos_;
                ++line_;
                line_start_ = pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else {
                break;
            }
        }
    }

    // substr stops at the end of the text, so a short tail such as "nul" simply fails to match. On
    // a mismatch pos_ stays on the first letter, which is where the error points.
    bool consume_word(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // The first byte picks the kind. A container that would be nested more than kMaxDepth deep is
    // refused before it is read, and the error points at its bracket.
    Status parse_value(Value& out, std::size_t depth) {
        skip_whitespace();
        if (pos_ >= text_.size()) return fail_eof("EOF while parsing a value");
        const char c = text_[pos_];
        Status status = ok_status();
        switch (c) {
            case 'n':
                if (!consume_word("null")) return fail_here("expected ident");
                out.kind = Kind::Null;
                break;
            case 't':
                if (!consume_word("true")) return fail_here("expected ident");
                out.kind = Kind::Bool;
                out.boolean = true;
                break;
            case 'f':
                if (!consume_word("false")) return fail_here("expected ident");
                out.kind = Kind::Bool;
                out.boolean = false;
                break;
            case '"':
                out.kind = Kind::String;
                status = parse_string(out.text);
                break;
            case '[':
                if (depth + 1 > kMaxDepth) return fail_here("recursion limit exceeded");
                out.kind = Kind::Array;
                status = parse_array(out, depth + 1);
                break;
            case '{':
                if (depth + 1 > kMaxDepth) return fail_here("recursion limit exceeded");
                out.kind = Kind::Object;
                status = parse_object(out, depth + 1);
                break;
            default:
                if (c == '-' || (c >= '0' && c <= '9')) {
                    out.kind = Kind::Number;
                    status = parse_number(out.text);
                } else {
                    return fail_here("expected value");
                }
        }
        // out.end, the position just past the value, is set only when the value is read without
        // error.
        if (!status) return status;
        out.end = here();
        return ok_status();
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // Follows the JSON grammar: an optional minus, then a lone 0 or a run of digits, then an
    // optional fraction with at least one digit, then an optional exponent with an optional sign
    // and at least one digit. "01" fails at the '1', and "1." at the end of the text fails as EOF.
    // The literal is kept verbatim and never converted, so large numbers cannot overflow here.
    Status parse_number(std::string& literal) {
        const std::size_t start = pos_;
        if (text_[pos_] == '-') ++pos_;
        if (pos_ >= text_.size()) return fail_eof("EOF while parsing a value");
        if (text_[pos_] == '0') {
            ++pos_;
            if (pos_ < text_.size() && is_digit(text_[pos_])) return fail_here("invalid number");
        } else if (is_digit(text_[pos_])) {
            while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        } else {
            return fail_here("invalid number");
        }
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (pos_ >= text_.size()) return fail_eof("EOF while parsing a value");
            if (!is_digit(text_[pos_])) return fail_here("invalid number");
            while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (pos_ >= text_.size()) return fail_eof("EOF while parsing a value");
            if (!is_digit(text_[pos_])) return fail_here("invalid number");
            while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        }
        literal.assign(text_.substr(start, pos_ - start));
        return ok_status();
    }

    // Takes exactly four hex digits of either case, which gives 0 to 0xFFFF. For example, "00e9"
    // yields 0xE9. The error points at the first byte that is not a hex digit.
    Result<std::uint32_t> hex4() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= text_.size()) return fail_eof("EOF while parsing a string");
            const char c = text_[pos_];
            std::uint32_t digit;
            if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
            else return fail_here("invalid escape");
            value = value * 16 + digit;
            ++pos_;
        }
        return value;
    }

    // Length of the valid UTF-8 sequence at pos_, or 0.
    std::size_t utf8_sequence_length() const {
        char32_t scalar = 0;
        return utf8_sequence_at(text_, pos_, scalar);
    }

    // Plain characters need no decoding: a run of them up to the next quote,
    // escape or character that needs a check is copied into the string at
    // once.
    static bool is_plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

    // Starts on the opening quote and copies runs of plain bytes in bulk. Whatever stops a run is
    // the closing quote, a control byte (refused), an escape, or a byte of 0x80 or more, which
    // must begin a valid UTF-8 sequence and is copied unchanged.
    Status parse_string(std::string& out) {
        ++pos_;  // opening quote
        while (true) {
            const std::size_t run = pos_;
            while (pos_ < text_.size() && is_plain(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            out.append(text_.data() + run, pos_ - run);
            if (pos_ >= text_.size()) return fail_eof("EOF while parsing a string");
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return ok_status();
            }
            if (c < 0x20) return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
            if (c == '\\') {
                ++pos_;
                if (pos_ >= text_.size()) return fail_eof("EOF while parsing a string");
                const char e = text_[pos_++];
                switch (e) {
                    case '"': out += '"'; break;
                    case '\\': out += '\\'; break;
                    case '/': out += '/'; break;
                    case 'b': out += '\b'; break;
                    case 'f': out += '\f'; break;
                    case 'n': out += '\n'; break;
                    case 'r': out += '\r'; break;
                    case 't': out += '\t'; break;
                    case 'u': {
                        auto first = hex4();
                        if (!first) return first.error();
                        std::uint32_t cp = *first;
                        // A low surrogate that has no high surrogate before it is refused.
                        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
                        if (cp >= 0xD800 && cp <= 0xDBFF) {
                            if (!consume_word("\\u")) return fail_here("unexpected end of hex escape");
                            auto second = hex4();
                            if (!second) return second.error();
                            if (*second < 0xDC00 || *second > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
                        }
                        append_utf8(out, static_cast<char32_t>(cp));
                        break;
                    }
                    default:
                        // Steps back so that the error names the letter after the backslash. For
                        // "\q", that is the column of q.
                        --pos_;
                        return fail_here("invalid escape");
                }
                continue;
            }
            const std::size_t length = utf8_sequence_length();
            if (length == 0) return fail_here("invalid unicode code point");
            out.append(text_.substr(pos_, length));
            pos_ += length;
        }
    }

    // "[]" returns at once and leaves the stack alone. Otherwise `begin` marks where this array's
    // items start, and nested containers push above it and take their own items before this one
    // closes. After an error the pending items stay on the stack, and parse drops the parser with
    // them.
    Status parse_array(Value& out, std::size_t depth) {
        ++pos_;  // [
        skip_whitespace();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return ok_status();
        }
        const std::size_t begin = open_items_.size();
        while (true) {
            Value item;
            if (auto status = parse_value(item, depth); !status) return status;
            open_items_.push_back(std::move(item));
            skip_whitespace();
            if (pos_ >= text_.size()) return fail_eof("EOF while parsing a list");
            const char c = text_[pos_];
            if (c == ']') {
                ++pos_;
                take_open(open_items_, begin, out.items);
                return ok_status();
            }
            if (c != ',') return fail_here("expected `,` or `]`");
            ++pos_;
            skip_whitespace();
            // "[1,]" is refused here, pointing at the bracket.
            if (pos_ < text_.size() && text_[pos_] == ']') return fail_here("trailing comma");
        }
    }

    // Keys must be strings. Repeated keys are all kept in order, and first_repeated_key is what
    // finds them. Members collect on open_members_ in the same way array items do.
    Status parse_object(Value& out, std::size_t depth) {
        ++pos_;  // {
        skip_whitespace();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return ok_status();
        }
        const std::size_t begin = open_members_.size();
        while (true) {
            skip_whitespace();
            if (pos_ >= text_.size()) return fail_eof("EOF while parsing an object");
            if (text_[pos_] != '"') return fail_here("key must be a string");
            Member member;
            if (auto status = parse_string(member.key); !status) return status;
            skip_whitespace();
            if (pos_ >= text_.size()) return fail_eof("EOF while parsing an object");
            if (text_[pos_] != ':') return fail_here("expected `:`");
            ++pos_;
            // parse_value skips any whitespace between the colon and the value.
            if (auto status = parse_value(member.value, depth); !status) return status;
            open_members_.push_back(std::move(member));
            skip_whitespace();
            if (pos_ >= text_.size()) return fail_eof("EOF while parsing an object");
            const char c = text_[pos_];
            if (c == '}') {
                ++pos_;
                take_open(open_members_, begin, out.members);
                return ok_status();
            }
            if (c != ',') return fail_here("expected `,` or `}`");
            ++pos_;
            skip_whitespace();
            if (pos_ < text_.size() && text_[pos_] == '}') return fail_here("trailing comma");
        }
    }
};

}  // namespace

// Each call makes a fresh Parser, so separate calls share no state.
Result<Value> parse(std::string_view text) { return Parser(text).document(); }

}  // namespace kavrin::json
