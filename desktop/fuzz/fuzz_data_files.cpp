// The files of the data folder, as anything (a crash, another program, the
// user) may have left them: a job file, a page record, an answer key, the
// settings, the port file. Each is read or refused; an answer key read is
// written as the program writes it and reads back; a page record's entry in
// a job's page list, when written straight from its text, is the one the
// full reader makes of it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json.hpp"
#include "jobs/job_files.hpp"
#include "jobs/job_meta.hpp"
#include "common/json_write.hpp"
#include "jobs/page_list_entry.hpp"
#include "jobs/page_record.hpp"
#include "scanner_settings/settings.hpp"
#include "shell/port_memory.hpp"

using namespace kavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto meta = jobs::JobMeta::from_json(text)) (void)meta->to_pretty_json();
    if (auto page = jobs::StoredPage::from_json(text)) (void)page->to_json();
    if (std::string straight; jobs::write_list_entry_as_written(straight, text, "/veri/taramalar/1")) {
        auto page = jobs::StoredPage::from_json(text, omr::CellMeasures::Left);
        if (!page) std::abort();
        page->result.image = jobs::page_file_in_job("/veri/taramalar/1", page->result.image);
        if (page->result.control) page->result.control = jobs::page_file_in_job("/veri/taramalar/1", *page->result.control);
        std::string full;
        page->serialize(full, omr::CellMeasures::Left);
        if (straight != full) std::abort();
    }
    if (auto settings = scanner_settings::settings_from_json(text))
        (void)scanner_settings::settings_to_pretty_json(*settings);
    (void)shell::parse_port_file(text);
    if (auto key = json::parse(text)) {
        std::string written;
        json::write_pretty(written, *key, json::MemberOrder::ByName);
        if (!json::parse(written)) std::abort();
    }
    return 0;
}
