#include "common/local_time.hpp"

#include <ctime>

namespace kavrin {

std::string local_date_time(std::int64_t unix_seconds) {
    const auto seconds = static_cast<std::time_t>(unix_seconds);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return {};
    // "dd.mm.yyyy hh:mm" plus room for a year of more digits.
    char buffer[64];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M", &local);
    return std::string(buffer, length);
}

}  // namespace kavrin
