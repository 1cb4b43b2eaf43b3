#include "sessions/page_context.hpp"

#include "common/atomic_file.hpp"
#include "jobs/job_files.hpp"
#include "sessions/read_page.hpp"

namespace kavrin::sessions {

Status PageContext::handle_page(std::uint64_t index, std::string_view bytes) const {
    const std::uint64_t page = page_offset + index;
    const std::filesystem::path image = job_folder / jobs::page_image_name(page);

    // The bytes go to disk as they came, whatever format they hold: the
    // reading decodes them by content. Whole or not at all, so that a page
    // image on disk is always one the next start can take in.
    if (Status written = write_file_whole(image, bytes); !written) {
        jobs::PageResult result;
        result.session = job_id;
        result.page = page;
        result.image = image.string();
        result.form_confident = false;
        result.error = std::string(kImageNotSaved) + written.error().chain().back();
        app->emit(kScanPageEvent, result.to_json());
        return Error(*result.error);
    }
    const jobs::PageResult result = read_page(forms, form, image, job_id, page);

    // The record is on disk before the page hears of it.
    if (Status stored = jobs->store_page(job_id, jobs::StoredPage{result, {}}); !stored)
        return Error(std::string(kPageNotStored) + stored.error().message());
    page_count.fetch_add(1);
    app->emit(kScanPageEvent, result.to_json());
    return ok_status();
}

}  // namespace kavrin::sessions
