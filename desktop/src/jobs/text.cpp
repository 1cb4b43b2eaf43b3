/*
 * Implements the text helpers by decoding UTF-8 into Unicode scalar values, working on those and
 * encoding back; the date is formatted with the C library in the process's local time zone.
 */
#include "jobs/text.hpp"

#include <ctime>

#include "common/utf8.hpp"

namespace kavrin::jobs {

std::string trim_white_space(std::string_view text) {
    const std::u32string scalars = utf8_to_scalars(text);
    std::size_t begin = 0;
    std::size_t end = scalars.size();
    while (begin < end && is_unicode_white_space(scalars[begin])) ++begin;
    while (end > begin && is_unicode_white_space(scalars[end - 1])) --end;
    // The result is always encoded again from the scalars, even when nothing was trimmed.
    return scalars_to_utf8(std::u32string_view(scalars).substr(begin, end - begin));
}

std::string take_chars(std::string_view text, std::size_t count) {
    const std::u32string scalars = utf8_to_scalars(text);
    // A text no longer than `count` comes back as its original bytes, not encoded again.
    if (scalars.size() <= count) return std::string(text);
    return scalars_to_utf8(std::u32string_view(scalars).substr(0, count));
}

std::string local_date_time(std::int64_t unix_seconds) {
    const auto seconds = static_cast<std::time_t>(unix_seconds);
    std::tm local{};
    // localtime_r fails for a time the platform cannot turn into a local date; the empty string
    // tells the caller.
    if (::localtime_r(&seconds, &local) == nullptr) return {};
    // "dd.mm.yyyy hh:mm" plus room for a year of more digits.
    char buffer[64];
    // strftime gives 0 when the text does not fit the buffer, which also yields an empty string.
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M", &local);
    return std::string(buffer, length);
}

}  // namespace kavrin::jobs
