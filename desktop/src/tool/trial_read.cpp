#include "tool/trial_read.hpp"

#include <memory>
#include <span>

#include "common/files.hpp"
#include "common/image_codec.hpp"
#include "omr/form_package.hpp"
#include "omr/read_page.hpp"
#include "omr/review_image.hpp"
#include "tool/page_source.hpp"
#include "tool/tool_files.hpp"

namespace kavrin::tool {

namespace {

constexpr std::string_view kNoTemplate = "Önce alanları tanımlayıp şablonu oluşturun.";

}  // namespace

Result<TrialRead> trial_read(ToolSlot& slot, const std::filesystem::path& data_dir,
                             const std::filesystem::path& path) {
    std::optional<omr::Template> tmpl = built_template(slot);
    if (!tmpl) return Error(kNoTemplate);

    Result<RgbImage> page = names_pdf_page(path) ? load_first_page(path) : load_image_file(path);
    if (!page) return std::move(page).error();
    // The template under construction is the one form, given: it is never
    // identified, and the page is read as the user gave it, never turned.
    auto package = std::make_shared<omr::FormPackage>();
    package->id = tmpl->id;
    package->template_ = std::move(*tmpl);
    const omr::FormPackageHandle form = std::move(package);
    omr::PageRead read = omr::read_page(page->view(), std::span(&form, 1), form->id, omr::UpsideDown::Refuse);
    if (!read.sheet) return std::move(read.sheet).error();

    // The folder exists from the analysis that the template was built on; it
    // is not made again here, so a folder removed since is reported. A link
    // put in its place is refused.
    const RgbImage review = omr::render_review(page->view(), *read.sheet, form->template_);
    Result<std::string> jpeg = encode_jpeg(review.view(), kToolJpegQuality);
    if (!jpeg) return std::move(jpeg).error();
    const std::filesystem::path folder = data_dir / kToolFolder;
    if (const int code = check_folders_beneath(data_dir, folder)) return file_error(folder, code);
    Result<std::filesystem::path> control = write_stamped_file(folder, kTrialPrefix, *jpeg);
    if (!control) return std::move(control).error();
    return TrialRead{std::move(*read.sheet), std::move(*control)};
}

}  // namespace kavrin::tool
