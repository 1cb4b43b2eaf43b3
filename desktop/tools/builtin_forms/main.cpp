// Writes the eight built-in form packages, one <id>.json each, into the folder
// given as the only argument (the repository's desktop/forms-data):
//
//   builtin_forms_generator desktop/forms-data
//
// The publishers' forms come from their measurement tables. The program's own
// forms come from the printable sheets: each sheet is drawn, rasterised at
// 300 dpi with rsvg-convert, and every bubble's baseline is measured on that
// rendering. Every package is read back and checked before it is written.

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/atomic_file.hpp"
#include "forms/blank_form_drawing.hpp"
#include "forms/blank_form_layout.hpp"
#include "omr/form_package.hpp"
#include "package_build.hpp"
#include "svg_raster.hpp"

namespace {

using kavrin::Error;
using kavrin::Status;
namespace bf = kavrin::builtin_forms;

// The reference page of the own sheets is their drawing at this resolution.
constexpr double kReferenceDpi = 300.0;

Status write_package(const std::filesystem::path& folder, const kavrin::omr::FormPackage& package) {
    const std::string text = package.to_json();
    auto reread = kavrin::omr::FormPackage::from_json(text);
    if (!reread) return Error(reread.error().full()).context(package.id);
    if (!(reread.value() == package)) return Error(package.id + ": paket okunduğunda aynı çıkmıyor");
    return kavrin::write_file_atomic(folder / (package.id + ".json"), text);
}

Status own_package(const std::filesystem::path& folder, const bf::OwnForm& form) {
    const kavrin::forms::SheetLayout* sheet = kavrin::forms::find_sheet_layout(form.header.id);
    if (sheet == nullptr) return Error(std::string(form.header.id) + ": yazdırılabilir form yok");
    const bf::PixelSize size = bf::a4_pixels(kReferenceDpi);
    if (size.width != kavrin::forms::kSheetWidth || size.height != kavrin::forms::kSheetHeight)
        return Error("300 dpi A4 boyutu şablon boyutuna uymuyor");
    auto raster = bf::rasterise_svg(kavrin::forms::draw_blank_form(*sheet), size);
    if (!raster) return std::move(raster).error().context(std::string(form.header.id));
    return write_package(folder, bf::own_package(form, *sheet, raster->view()));
}

Status generate(const std::filesystem::path& folder) {
    for (const bf::PublisherForm& form : bf::publisher_forms())
        if (Status written = write_package(folder, bf::publisher_package(form)); !written) return written;
    for (const bf::OwnForm& form : bf::own_forms())
        if (Status written = own_package(folder, form); !written) return written;
    return kavrin::ok_status();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "kullanım: %s <forms-data klasörü>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "%s: klasör değil\n", argv[1]);
        return 2;
    }
    if (Status done = generate(folder); !done) {
        std::fprintf(stderr, "%s\n", done.error().full().c_str());
        return 1;
    }
    return 0;
}
