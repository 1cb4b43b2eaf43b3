#include "jobs/job_files.hpp"

namespace kavrin::jobs {

bool is_valid_job_id(std::string_view id) {
    if (id.empty()) return false;
    for (const char c : id)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string page_stem(std::uint64_t page) {
    // Page numbers are zero-padded to this many digits; longer ones stand whole.
    constexpr std::size_t kPageDigits = 3;
    std::string digits = std::to_string(page);
    if (digits.size() < kPageDigits) digits.insert(0, kPageDigits - digits.size(), '0');
    return "sayfa-" + digits;
}

std::string page_record_name(std::uint64_t page) { return page_stem(page) + ".json"; }
std::string page_image_name(std::uint64_t page) { return page_stem(page) + ".jpg"; }
std::string control_image_name(std::uint64_t page) { return page_stem(page) + "-kontrol.jpg"; }

}  // namespace kavrin::jobs
