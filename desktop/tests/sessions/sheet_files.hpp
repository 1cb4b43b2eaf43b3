#pragma once
// Sheets for the session tests: filled pages of the program's built-in forms
// drawn by the synthetic sheet kit, as the files a user would import (JPEG,
// PNG, PDF), each with the truth of what it must read.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms/form_registry.hpp"
#include "omr/form_package.hpp"
#include "sheet_kit.hpp"
#include "test_files.hpp"
#include "test_pdf.hpp"

namespace kavrin::sessions::test {

// The built-in packages in installation order.
const std::vector<omr::FormPackageHandle>& builtin_forms();
const omr::FormPackage& builtin_form(std::string_view id);
// A registry holding the built-in packages, as the program has after start.
forms::FormRegistryHandle builtin_registry();

// Scanners deliver JPEG at about this quality.
inline constexpr int kScanJpegQuality = 90;

struct Sheet {
    std::string form_id;
    kit::Page page;
    kit::SheetTruth truth;  // upright: as the page reads once turned back
};

// A filled sheet of the built-in form `form_id`; `seed` varies the answers.
Sheet make_sheet(std::string_view form_id, std::uint64_t seed, int dpi = 200, bool turned = false);

std::string to_jpeg(const RgbImage& image, int quality = kScanJpegQuality);
std::string to_png(const RgbImage& image);

// A PDF page of one embedded JPEG scan of `width` x `height` pixels at `dpi`,
// the page exactly the scan's size.
pdf::test::TestPage scan_pdf_page(const std::string& jpeg, std::uint32_t width, std::uint32_t height, int dpi);

using kavrin::test::read_file;
using kavrin::test::TempDir;
using kavrin::test::write_file;

}  // namespace kavrin::sessions::test
