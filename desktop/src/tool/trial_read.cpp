#include "tool/trial_read.hpp"

#include "common/files.hpp"
#include "common/image_codec.hpp"
#include "common/json_write.hpp"
#include "omr/alignment.hpp"
#include "omr/read_fields.hpp"
#include "omr/review_image.hpp"
#include "tool/page_source.hpp"
#include "tool/tool_files.hpp"

namespace kavrin::tool {

namespace {

constexpr std::string_view kNoTemplate = "Önce alanları tanımlayıp şablonu oluşturun.";

}  // namespace

Result<std::string> trial_read(ToolSlot& slot, const std::filesystem::path& data_dir,
                               const std::filesystem::path& path) {
    std::optional<omr::Template> tmpl = built_template(slot);
    if (!tmpl) return Error(kNoTemplate);

    Result<RgbImage> page = names_pdf_page(path) ? load_first_page(path) : load_image_file(path);
    if (!page) return std::move(page).error();
    auto scan = omr::prepare_scan(page->view());
    if (!scan) return std::move(scan).error();
    auto sheet = omr::read_fields(*scan, *tmpl);
    if (!sheet) return std::move(sheet).error();

    // The folder exists from the analysis that the template was built on; it
    // is not made again here, so a folder removed since is reported. A link
    // put in its place is refused.
    const RgbImage review = omr::render_review(page->view(), *sheet, *tmpl);
    Result<std::string> jpeg = encode_jpeg(review.view(), kToolJpegQuality);
    if (!jpeg) return std::move(jpeg).error();
    const std::filesystem::path folder = data_dir / kToolFolder;
    if (const int code = check_folders_beneath(data_dir, folder)) return file_error(folder, code);
    Result<std::filesystem::path> control = write_stamped_file(folder, kTrialPrefix, *jpeg);
    if (!control) return std::move(control).error();

    std::string out;
    {
        json::ObjectWriter object(out);
        object.key("sheet") += sheet->to_json();
        json::write_string(object.key("control"), control->string());
    }
    return out;
}

}  // namespace kavrin::tool
