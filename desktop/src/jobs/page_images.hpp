#pragma once
// The page images of a folder: files named "sayfa-", an unsigned decimal
// page number and ".jpg". Control images, page records and every other file
// are not page images.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kavrin::jobs {

// The page number of a page image's file name, or none when it is not one.
std::optional<std::uint64_t> page_image_number(std::string_view file_name);

// (page number, full path) of every page image in `folder`, by number and
// then by path; empty when the folder cannot be listed.
std::vector<std::pair<std::uint64_t, std::filesystem::path>> list_page_images(const std::filesystem::path& folder);

}  // namespace kavrin::jobs
