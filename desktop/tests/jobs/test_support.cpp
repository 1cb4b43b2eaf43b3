/*
 * Helpers shared by the job tests: a temporary folder that lives as long as its object, whole-file
 * reads and writes in binary mode, a sorted listing of a folder, and page records built in code
 * with fixed sheet numbers so that tests can compare them exactly.
 */
#include "test_support.hpp"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kavrin::jobs::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the pattern must be
    // a writable buffer; each object gets its own new folder.
    std::string pattern = (fs::temp_directory_path() / "kavrin-jobs-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
}

TempDir::~TempDir() {
    // Errors are dropped so that the destructor never throws.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> file_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing folder sets ec and yields an empty list; sorting makes the result independent of
    // directory order.
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

omr::Cell cell(std::uint64_t index, omr::CellStatus status, const char* value) {
    omr::Cell c;
    c.index = index;
    c.status = status;
    if (value != nullptr) c.value = value;
    c.scores = {12.0f, 0.5f};
    return c;
}

omr::SheetRead sheet_with(std::vector<omr::Cell> cells) {
    omr::SheetRead sheet;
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

StoredPage stored_page(const std::string& session, std::uint64_t page, const fs::path& image, const char* form,
                       std::vector<omr::Cell> cells) {
    StoredPage stored;
    stored.result.session = session;
    stored.result.page = page;
    stored.result.image = image.string();
    stored.result.form_confident = true;
    // Without a form the record stands for a page that failed to read: it carries an error and no
    // control image or sheet.
    if (form != nullptr) {
        stored.result.form = form;
        // The control image sits beside the page image, e.g. a/p1.jpg gives a/p1-kontrol.jpg.
        stored.result.control = (image.parent_path() / (image.stem().string() + "-kontrol.jpg")).string();
        stored.result.sheet = sheet_with(std::move(cells));
    } else {
        stored.result.error = "Görüntü açılamadı: bozuk dosya";
    }
    return stored;
}

}  // namespace kavrin::jobs::test
