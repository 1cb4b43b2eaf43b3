/*
 * Builds the user-facing texts of an import session's errors, notes and warnings from names,
 * counts and errors, keeping no state.
 */
#include "sessions/import_texts.hpp"

#include <algorithm>
#include <cmath>

#include "common/image_codec.hpp"
#include "user_files/path_names.hpp"

namespace kavrin::sessions {

std::string file_unreadable_text(std::string_view path, std::string_view cause) {
    // Only the file's name, as given by file_name_text, is shown, not the whole path.
    return user_files::file_name_text(path) + " okunamadı: " + std::string(cause);
}

std::string pdf_page_warning(std::string_view name, std::uint64_t number, const Error& error) {
    return std::string(name) + ", " + std::to_string(number) + ". sayfa okunamadı: " + error.full();
}

std::string reduced_resolution_warning(std::string_view name, std::uint64_t number, float dpi) {
    constexpr std::uint64_t kPixelsPerMillion = 1'000'000;
    // The pixel cap is shown in whole millions by integer division, and the dpi is floored: a page
    // drawn at 212.7 dpi is reported as 212.
    return std::string(name) + ", " + std::to_string(number) + ". sayfa çok büyük: en çok " +
           std::to_string(kMaxDecodedPixels / kPixelsPerMillion) + " milyon piksel okunabildiği için " +
           std::to_string(static_cast<long long>(std::floor(dpi))) + " DPI ile çizildi";
}

std::string blank_pages_note(std::uint64_t count) { return std::to_string(count) + " boş sayfa atlandı"; }

std::string untaken_files_note(std::size_t taken, std::size_t total, const std::vector<std::string>& untaken_paths) {
    std::string note = std::to_string(taken) + "/" + std::to_string(total) + " dosya alındı; alınmayanlar: ";
    // With 13 untaken paths, ten names are listed and the tail reports the remaining 3. taken and
    // total come from the caller and are not checked against the list.
    const std::size_t shown = std::min(untaken_paths.size(), kUntakenNamesShown);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i != 0) note += ", ";
        note += user_files::file_name_text(untaken_paths[i]);
    }
    // The tail appears only when some names were left out, so a list of ten or fewer ends with the
    // last name.
    if (untaken_paths.size() > shown) note += " ve " + std::to_string(untaken_paths.size() - shown) + " dosya daha";
    return note;
}

std::string bilevel_pages_warning(std::uint64_t count) {
    return std::to_string(count) +
           " sayfa siyah-beyaz taranmış: silik kurşun kalem işaretleri kaybolmuş olabilir. Mümkünse cihazda renkli "
           "ya da gri, 200–300 DPI seçip yeniden tarayın";
}

std::string low_resolution_warning(std::uint64_t count) {
    return std::to_string(count) +
           " sayfa düşük çözünürlükte (150 DPI altı): kontrol edilecek hücre artabilir; 200–300 DPI önerilir";
}

}  // namespace kavrin::sessions
