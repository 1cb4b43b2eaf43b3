#include "sessions/page_context.hpp"

#include "jobs/file_io.hpp"
#include "jobs/job_files.hpp"
#include "sessions/read_page.hpp"

namespace kavrin::sessions {

void PageContext::handle_page(std::uint64_t index, std::string_view bytes) const {
    const std::uint64_t page = page_offset + index;
    const std::filesystem::path image = job_folder / jobs::page_image_name(page);

    jobs::PageResult result;
    // The bytes go to disk as they came, whatever format they hold: the
    // reading decodes them by content.
    if (Status written = jobs::write_file_in_place(image, bytes); !written) {
        result.session = job_id;
        result.page = page;
        result.image = image.string();
        result.form_confident = false;
        result.error = std::string(kImageNotSaved) + written.error().message();
    } else {
        result = read_page(forms, form, image, job_id, page);
    }
    page_count.fetch_add(1);

    // The record is on disk before the page hears of it; a failure to store
    // it leaves the page out of the job until it is read again.
    (void)jobs->store_page(job_id, jobs::StoredPage{result, {}});
    app->emit(kScanPageEvent, result.to_json());
}

}  // namespace kavrin::sessions
