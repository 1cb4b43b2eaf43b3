/*
 * Builds record values in code for tests. cell and sheet_with give read results with fixed
 * measures, stored_page wraps them in a page record or an error page, without_measures strips the
 * per-cell measures, and the scanner helpers fill ScannerInfo.
 */
#include "test_records.hpp"

#include <utility>

namespace kavrin::test {

namespace fs = std::filesystem;

omr::Cell cell(std::uint64_t index, omr::CellStatus status, const char* value) {
    omr::Cell c;
    c.index = index;
    c.status = status;
    if (value != nullptr) c.value = value;
    // Every cell gets the same scores, which without_measures later empties.
    c.scores = {12.0f, 0.5f};
    return c;
}

omr::SheetRead sheet_with(std::vector<omr::Cell> cells) {
    omr::SheetRead sheet;
    // Fixed figures, so tests that compare whole records get the same values each time.
    sheet.threshold = 30.5f;
    sheet.marks_found = 40;
    sheet.marks_expected = 40;
    sheet.marks_matched = 39;
    sheet.millis = 120;
    sheet.width = 2480;
    sheet.height = 3508;
    omr::FieldRead field;
    field.name = "cevap";
    field.kind = omr::FieldKind::Answers;
    field.cells = std::move(cells);
    sheet.fields.push_back(std::move(field));
    return sheet;
}

jobs::StoredPage stored_page(const std::string& session, std::uint64_t page, const fs::path& image, const char* form,
                       std::vector<omr::Cell> cells) {
    jobs::StoredPage stored;
    stored.result.session = session;
    stored.result.page = page;
    stored.result.image = image.string();
    // Set in both branches, including the error page.
    stored.result.form_confident = true;
    if (form != nullptr) {
        stored.result.form = form;
        // The control image sits beside the page image: "/tmp/a/p1.jpg" gives
        // "/tmp/a/p1-kontrol.jpg".
        stored.result.control = (image.parent_path() / (image.stem().string() + "-kontrol.jpg")).string();
        stored.result.sheet = sheet_with(std::move(cells));
    } else {
        stored.result.error = "Görüntü açılamadı: bozuk dosya";
    }
    return stored;
}

jobs::StoredPage without_measures(jobs::StoredPage page) {
    // A page with no sheet comes back unchanged. The page is taken by value, so the caller's copy
    // is not touched.
    if (!page.result.sheet) return page;
    for (omr::FieldRead& field : page.result.sheet->fields)
        for (omr::Cell& cell : field.cells) {
            cell.scores = {};
            cell.region.reset();
        }
    return page;
}

scanner::ScannerInfo escl_scanner(std::string id, std::string host) {
    // Members not named keep their defaults.
    return {.id = std::move(id), .name = "Ofis Tarayıcısı \"A4\"", .host = std::move(host), .port = 8080,
            .root = "eSCL", .has_adf = true, .duplex = true, .feeder_capacity = 50, .resolutions = {150, 300, 600},
            .serial = "SN-0042", .backend = scanner::Backend::Escl};
}

scanner::ScannerInfo plain_scanner(std::string id, std::string host, std::string backend) {
    scanner::ScannerInfo info;
    info.id = std::move(id);
    info.name = "Tarayıcı";
    info.host = std::move(host);
    info.port = 80;
    info.backend = scanner::backend_from_text(backend);
    return info;
}

}  // namespace kavrin::test
