#pragma once
// Reading one page into a PageResult, in memory only: for every page of a
// session, whose files the job store writes afterwards in page order, and for
// `reread_page` and the recovery of unfinished scan folders, which read a
// page image already stored and hand it to the job store likewise.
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
#include "jobs/page_files.hpp"
#include "jobs/page_record.hpp"

namespace kavrin::sessions {

// Prefixes of the page errors; the cause follows them.
inline constexpr std::string_view kImageNotSaved = "Görüntü kaydedilemedi: ";
inline constexpr std::string_view kImageNotOpened = "Görüntü açılamadı: ";
inline constexpr std::string_view kFormNotRead = "Form okunamadı: ";
// A page whose form was not found: a blank page (almost all paper), or a
// sheet of a form that is not installed (or not a sheet at all).
inline constexpr std::string_view kBlankPage = "Boş sayfa: ";
inline constexpr std::string_view kFormUnknown = "Tanınmayan form: ";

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

using jobs::PageInMemory;

// The page's encoded bytes, or the page already decoded from them (`decoded`,
// which is used up). Touches no file; safe to run for many pages at once.
// `form`: the form to read with; none, or an id no longer installed, lets the
// page choose among the installed forms.
PageInMemory read_page_in_memory(const forms::FormRegistryHandle& forms, const std::optional<std::string>& form,
                                 std::string_view bytes, std::optional<RgbImage> decoded, const PagePlace& place);

// The stored page image read again: read_file, then read_page_in_memory.
// Writes nothing: the turned page and the review image are the job store's
// to write (JobStore::store_read_page).
PageInMemory read_stored_page(const forms::FormRegistryHandle& forms, const std::optional<std::string>& form,
                              const std::filesystem::path& image, const std::string& job_id, std::uint64_t page);

}  // namespace kavrin::sessions
