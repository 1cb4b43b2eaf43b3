/*
 * Builds and parses the names of a job folder's files: it checks digit-only job ids, forms
 * "sayfa-" stems padded to three digits with record, image and control suffixes, and reads page
 * numbers back from image file names. page_file_in_job points a stored path at the file of the
 * same name in the job folder unless it already lies directly there. Lists of page numbers go out
 * through json::write_list and come back through json::parse. decimal_number checks every number,
 * both in those lists and in image file names, which list_page_images gathers and sorts.
 */
#include "jobs/job_files.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "common/json.hpp"
#include "common/json_write.hpp"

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
    // Page 7 gives "7", padded to "007", so "sayfa-007"; page 1234 stays "sayfa-1234".
    if (digits.size() < kPageDigits) digits.insert(0, kPageDigits - digits.size(), '0');
    return "sayfa-" + digits;
}

std::string page_record_name(std::uint64_t page) { return page_stem(page) + ".json"; }
std::string page_image_name(std::uint64_t page) { return page_stem(page) + ".jpg"; }
std::string control_image_name(std::uint64_t page) { return page_stem(page) + "-kontrol.jpg"; }

std::filesystem::path review_image_path(const std::filesystem::path& image, std::uint64_t page) {
    return image.parent_path() / control_image_name(page);
}

std::string page_file_in_job(const std::filesystem::path& job_folder, std::string stored) {
    // A record written on Windows separates with "\\"; no page file's name holds one.
    const std::size_t slash = stored.find_last_of("/\\");
    // The name is the text after the last separator of either kind: "/old/data/42/sayfa-001.jpg"
    // gives "sayfa-001.jpg".
    const std::string_view name = std::string_view(stored).substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.empty() || name == "." || name == "..") return stored;
    // The folder keeps its trailing separator, "/old/data/42/" in the example above.
    const std::string_view folder = std::string_view(stored).substr(0, stored.size() - name.size());
    // As the program writes it (the job folder, a separator, the name), or
    // spelled otherwise ("//", "./") yet the same folder.
    const std::string& job = job_folder.native();
    // Byte comparison for the usual spelling: job folder "/d/42" and folder "/d/42/" have sizes 5
    // and 6.
    if (folder.size() == job.size() + 1 && folder.starts_with(job) && folder.back() == '/') return stored;
    // A bare name has an empty folder and falls through to the join. Appending "" gives the job
    // folder a trailing separator, so "/d//42/" and "/d/./42/" normalize to the same path.
    if (!folder.empty() &&
        std::filesystem::path(folder).lexically_normal() == (job_folder / "").lexically_normal())
        return stored;
    // For example "/old/data/42/sayfa-001.jpg" in job folder "/new/42" becomes
    // "/new/42/sayfa-001.jpg".
    return (job_folder / name).string();
}

std::string page_numbers_json(const std::vector<std::uint64_t>& pages) {
    std::string out;
    json::write_list(out, pages, [](std::string& o, std::uint64_t page) { json::write_u64(o, page); });
    return out;
}

std::optional<std::vector<std::uint64_t>> page_numbers_from_json(std::string_view text) {
    auto value = json::parse(text);
    // A parse failure and any value other than an array both give none.
    if (!value || value->kind != json::Kind::Array) return std::nullopt;
    std::vector<std::uint64_t> pages;
    for (const json::Value& item : value->items) {
        // One bad element rejects the whole list. This covers a non-number, or a number whose text
        // is not plain digits, such as a negative, a fraction or an exponent.
        if (item.kind != json::Kind::Number) return std::nullopt;
        const auto number = decimal_number(item.text);
        if (!number) return std::nullopt;
        pages.push_back(*number);
    }
    return pages;
}

std::optional<std::uint64_t> decimal_number(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    // The digit scan makes sure the whole text is digits before from_chars runs.
    for (const char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, code] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // A value past 64 bits, such as "18446744073709551616", gives result_out_of_range and so none.
    if (code != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}

std::optional<std::uint64_t> page_image_number(std::string_view file_name) {
    constexpr std::string_view kPrefix = "sayfa-";
    constexpr std::string_view kSuffix = ".jpg";
    // At least one character must lie between prefix and suffix, so "sayfa-.jpg" (10 characters)
    // is rejected.
    if (file_name.size() <= kPrefix.size() + kSuffix.size()) return std::nullopt;
    if (!file_name.starts_with(kPrefix) || !file_name.ends_with(kSuffix)) return std::nullopt;
    std::string_view middle = file_name.substr(kPrefix.size(), file_name.size() - kPrefix.size() - kSuffix.size());
    if (middle.front() == '+') middle.remove_prefix(1);
    return decimal_number(middle);
}

std::vector<std::pair<std::uint64_t, std::filesystem::path>> list_page_images(const std::filesystem::path& folder,
                                                                              PageEntries entries) {
    std::vector<std::pair<std::uint64_t, std::filesystem::path>> images;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    // A folder that cannot be opened yields an empty list; an error later in the walk keeps what
    // was gathered.
    if (ec) return images;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::filesystem::path& path = it->path();
        std::error_code type_error;
        // symlink_status does not follow a link, so a link to a regular file is skipped too.
        if (entries == PageEntries::RegularFiles &&
            it->symlink_status(type_error).type() != std::filesystem::file_type::regular)
            continue;
        if (const auto number = page_image_number(path.filename().native())) images.emplace_back(*number, path);
    }
    // Names such as "sayfa-7.jpg" and "sayfa-007.jpg" share a number; the path bytes order them,
    // so each listing comes out the same and back() holds the highest number.
    std::sort(images.begin(), images.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second.native() < b.second.native();
    });
    return images;
}

}  // namespace kavrin::jobs
