#pragma once
// Reading one stored page image into a PageResult, for every page of a
// session, for `reread_page` and for the recovery of unfinished scan folders.
//
// The road of a page: the file is decoded by its content, whatever its name
// says; when the page shows no timing-mark column it is turned by 180 degrees
// (a sheet fed upside down), and when the turned page shows one, the turned
// picture is written back over the page file and used from then on; the form
// is the one given, or else the best-fitting installed one; the fields are
// read and the review image is written beside the page image. Every failure
// ends in the result's `error`; nothing is thrown.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/image_codec.hpp"
#include "forms/form_registry.hpp"
#include "jobs/page_record.hpp"

namespace kavrin::sessions {

// Prefixes of the page errors; the cause follows them.
inline constexpr std::string_view kImageNotSaved = "Görüntü kaydedilemedi: ";
inline constexpr std::string_view kImageNotOpened = "Görüntü açılamadı: ";
inline constexpr std::string_view kFormNotRead = "Form okunamadı: ";

// JPEG quality of the review image and of a turned page written back.
inline constexpr int kPageJpegQuality = 75;

// The review image is only looked at: at half colour resolution its 4-pixel
// rings keep their colour and the thin rings of empty bubbles their hue, a
// little paler, while its encoding takes about 40 % less time on every page.
// A turned page keeps full colour resolution, since it is read again.
inline constexpr JpegChroma kReviewJpegChroma = JpegChroma::Halved;

// `form`: the form to read with; none, or an id no longer installed, lets the
// page choose among the installed forms. `page` names the review image
// sayfa-NNN-kontrol.jpg in the folder of `image`.
jobs::PageResult read_page(const forms::FormRegistryHandle& forms, const std::optional<std::string>& form,
                           const std::filesystem::path& image, const std::string& job_id, std::uint64_t page);

}  // namespace kavrin::sessions
