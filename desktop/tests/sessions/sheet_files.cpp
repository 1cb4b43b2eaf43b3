/*
 * Makes test inputs from the built-in form packages. It parses each package once into a shared
 * cache and looks packages up by id. It draws filled, slightly skewed pages with the sheet kit and
 * encodes them as the JPEG, PNG or single-image PDF files a scanner would produce. Every failure
 * throws, so a broken fixture stops the test instead of yielding a partial sheet.
 */
#include "sheet_files.hpp"

#include <png.h>

#include <stdexcept>

#include "common/image_codec.hpp"
#include "forms/builtin_packages.hpp"

namespace kavrin::sessions::test {

namespace fs = std::filesystem;

const std::vector<omr::FormPackageHandle>& builtin_forms() {
    // The static is built on first call only. A package that fails to parse throws from here, and
    // the next call tries again.
    static const std::vector<omr::FormPackageHandle> forms = [] {
        std::vector<omr::FormPackageHandle> out;
        for (std::string_view text : forms::builtin_package_texts()) {
            auto package = omr::FormPackage::from_json(text);
            if (!package) throw std::runtime_error("built-in package: " + package.error().full());
            out.push_back(std::make_shared<const omr::FormPackage>(std::move(package).value()));
        }
        return out;
    }();
    return forms;
}

const omr::FormPackage& builtin_form(std::string_view id) {
    // Linear search in installation order, so the first package with a matching id wins.
    for (const auto& form : builtin_forms())
        if (form->id == id) return *form;
    throw std::runtime_error("no built-in form " + std::string(id));
}

forms::FormRegistryHandle builtin_registry() {
    std::vector<omr::FormPackage> packages;
    // Copies each cached package by value into the registry's own vector.
    for (const auto& form : builtin_forms()) packages.push_back(*form);
    return std::make_shared<forms::FormRegistry>("/nonexistent/formlar", std::move(packages));
}

Sheet make_sheet(std::string_view form_id, std::uint64_t seed, int dpi, bool turned) {
    const omr::FormPackage& form = builtin_form(form_id);
    kit::FillPattern pattern;
    // A fixed fill: six cells left blank and one double mark on each sheet, with `seed` choosing
    // the answers.
    pattern.blank_cells = 6;
    pattern.double_marks = 1;
    pattern.seed = seed;
    kit::Degrade degrade;
    degrade.dpi = dpi;
    // A small skew, so reading must correct rotation even on an upright sheet.
    degrade.rotation_deg = 0.4;
    degrade.turn_180 = turned;
    // The same seed drives both the fill and the degradation.
    degrade.seed = seed;
    auto page = kit::make_page(form, kit::make_fill(form, pattern), false, degrade);
    if (!page) throw std::runtime_error("kit page: " + page.error().full());
    Sheet sheet{std::string(form_id), std::move(page).value(), {}};
    // The truth is turned upright, so a sheet made with `turned` is checked against what it reads
    // once turned back.
    sheet.truth = kit::upright(sheet.page.truth);
    return sheet;
}

std::string to_jpeg(const RgbImage& image, int quality) {
    auto jpeg = encode_jpeg(image.view(), quality);
    if (!jpeg) throw std::runtime_error("encode: " + jpeg.error().full());
    return std::move(jpeg).value();
}

pdf::test::TestPage scan_pdf_page(const std::string& jpeg, std::uint32_t width, std::uint32_t height, int dpi) {
    // PDF user space units per inch.
    constexpr double kPointsPerInch = 72.0;
    // Pixels to points: 1700 px at 200 dpi gives 1700 × 72 / 200 = 612, so the page matches the
    // scan's physical size.
    const std::string w = std::to_string(width * kPointsPerInch / dpi);
    const std::string h = std::to_string(height * kPointsPerInch / dpi);
    pdf::test::TestPage page;
    page.entries = "/MediaBox [0 0 " + w + " " + h + "]";
    page.images.push_back({pdf::test::jpeg_entries(static_cast<int>(width), static_cast<int>(height)), jpeg});
    // Scales the unit image square to the full page, draws the image named Im0 and restores the
    // graphics state.
    page.content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q";
    return page;
}

namespace {

void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
    // The I/O pointer is the output string that `to_png` passes to `png_set_write_fn`.
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// Does nothing, because appending to a string needs no flush.
void flush_nothing(png_structp) {}

}  // namespace

std::string to_png(const RgbImage& image) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng long-jumps back here on any error after this point. The structs are freed before
    // throwing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png encode failed");
    }
    png_set_write_fn(png, &out, append_png_bytes, flush_nothing);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Uses the fastest compression level, because only the pixels matter to the tests.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.pixels.data() + std::size_t{3} * image.width * y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace kavrin::sessions::test
