// evaluation-sheets FOLDER: writes the filled sheets that the evaluation
// journeys import: students of the program's 40-question form, half with
// booklet A and half with booklet B, as JPEG files, and "dogru.json" with the
// truth of every sheet (its file and, per field, every cell's status and
// value), from which the journeys compute the scores themselves; and
// "baska-form.jpg", a sheet of the 20-question form, for an export of two forms.

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include "common/json_write.hpp"
#include "omr/sheet_read.hpp"
#include "sheet_files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kavrin::sessions::test;
using kavrin::kit::FieldTruth;
using kavrin::kit::SheetTruth;

constexpr std::string_view kForm = "kavrin-40";
constexpr int kDpi = 200;
constexpr int kSheetsPerBooklet = 3;
// Seeds tried before giving up; a sheet's booklet mark follows its seed.
constexpr std::uint64_t kLastSeed = 400;

// The one clean booklet mark of a sheet, or "" when it has none or two.
std::string booklet_of(const SheetTruth& truth) {
    for (const FieldTruth& field : truth.fields) {
        if (field.name != "kitapcik" || field.cells.size() != 1) continue;
        const auto& cell = field.cells.front();
        if (cell.status == kavrin::omr::CellStatus::Ok && !cell.lenient && cell.value) return *cell.value;
    }
    return "";
}

void write_truth(std::string& out, const std::string& file, const SheetTruth& truth) {
    kavrin::json::ObjectWriter sheet(out);
    kavrin::json::write_string(sheet.key("file"), file);
    kavrin::json::ObjectWriter fields(sheet.key("fields"));
    for (const FieldTruth& field : truth.fields) {
        kavrin::json::write_list(fields.key(field.name), field.cells, [](std::string& o, const auto& cell) {
            kavrin::json::ObjectWriter entry(o);
            kavrin::json::write_u64(entry.key("index"), cell.index);
            kavrin::json::write_string(entry.key("status"), kavrin::omr::cell_status_name(cell.status));
            kavrin::json::write_optional_string(entry.key("value"), cell.value);
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "kullanım: evaluation-sheets KLASÖR\n";
        return 2;
    }
    try {
        const fs::path folder = argv[1];
        fs::create_directories(folder);
        int a = 0;
        int b = 0;
        std::string truths = "[";
        for (std::uint64_t seed = 1; seed <= kLastSeed && (a < kSheetsPerBooklet || b < kSheetsPerBooklet); ++seed) {
            Sheet sheet = make_sheet(kForm, seed, kDpi);
            const std::string booklet = booklet_of(sheet.truth);
            int& count = booklet == "A" ? a : b;
            if ((booklet != "A" && booklet != "B") || count == kSheetsPerBooklet) continue;
            ++count;
            const std::string file = "ogrenci-" + std::to_string(a + b) + ".jpg";
            write_file(folder / file, to_jpeg(sheet.page.image));
            if (truths.size() > 1) truths += ',';
            write_truth(truths, file, sheet.truth);
        }
        if (a < kSheetsPerBooklet || b < kSheetsPerBooklet) throw std::runtime_error("yeterli A ve B kitapçıklı kağıt çizilemedi");
        truths += ']';
        write_file(folder / "dogru.json", truths);
        write_file(folder / "baska-form.jpg", to_jpeg(make_sheet("kavrin-20", 1, kDpi).page.image));
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << "\n";
        return 1;
    }
    return 0;
}
