#pragma once
// Dates as the program shows them to the user: in local time, day first.

#include <cstdint>
#include <string>

namespace kavrin {

// The local date and time of a Unix time in seconds as "%d.%m.%Y %H:%M";
// empty when the time cannot be shown as a local calendar date.
std::string local_date_time(std::int64_t unix_seconds);

}  // namespace kavrin
