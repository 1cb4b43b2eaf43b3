#pragma once
// What a scan or import session owns: the record that the starting command
// moves into the session thread and the notes and warnings the session
// gathers for the record of its end.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "forms/form_registry.hpp"
#include "sessions/page_pipeline.hpp"
#include "sessions/session_events.hpp"
#include "sessions/session_services.hpp"

namespace kavrin::sessions {

// Run sources as a job's runs record them.
inline constexpr std::string_view kSourceScan = "adf";
inline constexpr std::string_view kSourcePdf = "pdf";
inline constexpr std::string_view kSourceImport = "import";

struct ScanSession {
    // Shared with the rest of the program, so that its end cannot free them
    // under the session thread.
    SessionServices services;
    std::string job_id;
    std::filesystem::path job_folder;
    // The files of an import session, in the order given. (The scanner and
    // its options of a scan session join with the scan worker.)
    std::vector<std::string> paths;
    std::optional<std::string> form;  // none: every page is identified
    std::optional<std::string> scanner_name;
    std::string source;
    // Pages of this session are numbered from page_offset + 1.
    std::uint64_t page_offset = 0;
    bool new_job = false;
};

// Where the session's pages go.
PageTarget page_target(const ScanSession& session);

// The notes and warnings of one session, added to from its thread.
class SessionMessages {
public:
    void add_note(std::string text);
    void add_warning(std::string text);
    void add_warnings(std::vector<std::string> texts);

    struct Lists {
        std::vector<std::string> notes;
        std::vector<std::string> warnings;
    };
    // Takes both lists out, leaving them empty.
    Lists take();

private:
    std::mutex lock_;
    Lists lists_;
};

}  // namespace kavrin::sessions
