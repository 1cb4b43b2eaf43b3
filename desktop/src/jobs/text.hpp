#pragma once
// Small text functions of the job store: names are trimmed of Unicode white
// space, cut by characters (not bytes), and dated in local time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavrin::jobs {

// Longest job name kept, in Unicode characters.
inline constexpr std::size_t kMaxJobNameChars = 120;

// `text` without the characters of the Unicode White_Space property at both ends.
std::string trim_white_space(std::string_view text);

// The first `count` Unicode scalar values of `text`; a shorter text whole.
std::string take_chars(std::string_view text, std::size_t count);

// The local date and time of a Unix time in seconds as "%d.%m.%Y %H:%M";
// empty when the time cannot be shown as a local calendar date.
std::string local_date_time(std::int64_t unix_seconds);

}  // namespace kavrin::jobs
