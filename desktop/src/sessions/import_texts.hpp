#pragma once
// The texts of an import session's error, notes and warnings. All pure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace kavrin::sessions {

inline constexpr std::string_view kImportCancelled = "İçe aktarma iptal edildi.";

// "{name} okunamadı: {cause}": an image file that could not be read.
std::string file_unreadable_text(std::string_view path, std::string_view cause);
// "{name}, {number}. sayfa okunamadı: {whole chain}": a PDF page that could not be converted.
std::string pdf_page_warning(std::string_view name, std::uint64_t number, const Error& error);
// "{name}, {number}. sayfa çok büyük: en çok 40 milyon piksel okunabildiği
// için {dpi} DPI ile çizildi": a PDF page drawn below 300 dpi to fit the
// largest page the reading takes.
std::string reduced_resolution_warning(std::string_view name, std::uint64_t number, float dpi);
std::string blank_pages_note(std::uint64_t count);
// The note of an import that stopped before its end: "{taken}/{total} dosya
// alındı; alınmayanlar: {names}", at most kUntakenNamesShown names and then
// "ve {n} dosya daha".
std::string untaken_files_note(std::size_t taken, std::size_t total, const std::vector<std::string>& untaken_paths);
inline constexpr std::size_t kUntakenNamesShown = 10;
std::string bilevel_pages_warning(std::uint64_t count);
std::string low_resolution_warning(std::uint64_t count);

// Pages of an embedded scan below this resolution (dots per inch) count as low resolution.
inline constexpr float kLowResolutionDpi = 150.0f;

}  // namespace kavrin::sessions
