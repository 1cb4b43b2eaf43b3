#pragma once
// Reading one page into a PageResult: for every page of a session, which
// reads the page in memory and stores its files afterwards in page order, and
// for `reread_page` and the recovery of unfinished scan folders, which read a
// page image already stored.
//
// The road of a page: the bytes are decoded by their content, whatever the
// file's name says; when the page shows no timing-mark column it is turned by
// 180 degrees (a sheet fed upside down), and when the turned page shows one,
// the turned picture replaces the page image and is used from then on; the
// form is the one given, or else the best-fitting installed one; the fields
// are read and the review image is drawn and encoded. Every failure ends in
// the result's `error`; nothing is thrown.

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
// little paler, while its encoding takes about 40 % less time on every page;
// the fast transform's error stays far below what quality 75 takes away.
// A turned page keeps full colour resolution and the exact transform, since
// it is read again.
inline constexpr JpegChroma kReviewJpegChroma = JpegChroma::Halved;
inline constexpr JpegDct kReviewJpegDct = JpegDct::Fast;

// Where a page goes: its number names the files `image` (sayfa-NNN.jpg) and
// the review image sayfa-NNN-kontrol.jpg in the same folder.
struct PagePlace {
    std::string job_id;
    std::uint64_t page = 0;
    std::filesystem::path image;
};

// The record of a page not read yet: its place, no form, form_confident.
jobs::PageResult page_result(const PagePlace& place);

// A page read in memory, before any of its files is written.
struct PageInMemory {
    // `control` is none until the review image is written.
    jobs::PageResult result;
    // The turned page as JPEG, to replace the page image; none when the page
    // was read upright or its encoding failed (the upright image then stays).
    std::optional<std::string> turned_jpeg;
    // The review image; none when the page was not read or its encoding failed.
    std::optional<std::string> review_jpeg;
};

// The page's encoded bytes, or the page already decoded from them (`decoded`,
// which is used up). Touches no file; safe to run for many pages at once.
// `form`: the form to read with; none, or an id no longer installed, lets the
// page choose among the installed forms.
PageInMemory read_page_in_memory(const forms::FormRegistryHandle& forms, const std::optional<std::string>& form,
                                 std::string_view bytes, std::optional<RgbImage> decoded, const PagePlace& place);

// The review image's path of a page image.
std::filesystem::path review_image_path(const std::filesystem::path& image, std::uint64_t page);

// Writes the review image beside the page image and sets `control` to its
// path; a failed write leaves it none and is no failure of the page. A new
// file is written whole or not at all, without a flush; an existing one (the
// review image of a page read again) is replaced atomically with a flush.
void write_review_image(PageInMemory& read);

// The stored page image read again: read_page_in_memory, then the turned page
// written over the image file (atomically; a failure leaves the upright file)
// and the review image written beside it.
jobs::PageResult read_page(const forms::FormRegistryHandle& forms, const std::optional<std::string>& form,
                           const std::filesystem::path& image, const std::string& job_id, std::uint64_t page);

}  // namespace kavrin::sessions
