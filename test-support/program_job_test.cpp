/*
 * Helpers shared by tests that drive the real program: writing import files into the inbox,
 * starting an import call, collecting scan-page events, and reading a job's stored metadata and
 * page records.
 */
#include "program_job_test.hpp"

#include "jobs/job_files.hpp"

namespace kavrin::test {

// The inbox folder is created on every call, so a test needs no setup before its first file.
std::string ProgramJobTest::file(const std::string& name, std::string_view bytes) const {
    std::filesystem::create_directories(inbox());
    write_file(inbox() / name, bytes);
    return (inbox() / name).string();
}

// The arguments are built by text concatenation, so `extra` must begin with its comma. A failed
// call is reported through EXPECT_TRUE, and the id is still read from whatever reply came back.
std::string ProgramJobTest::start_import(RunningProgram& program, const std::vector<std::string>& paths,
                                         const std::string& extra) {
    const CallReply reply = program.call("import_images", R"({"paths":)" + paths_json(paths) + extra + "}");
    EXPECT_TRUE(reply.ok) << reply.value;
    return unquoted(member_of(reply.value, "id"));
}

std::vector<std::string> ProgramJobTest::scan_pages(const RunningProgram& program) {
    std::vector<std::string> pages;
    for (const auto& [name, payload] : program.events)
        if (name == "scan-page") pages.push_back(payload);
    return pages;
}

// A file that does not read is recorded as a test failure, and the test goes on with a default
// JobMeta.
jobs::JobMeta ProgramJobTest::meta(const std::string& id) const {
    auto loaded = jobs::JobMeta::from_json(read_file(job_folder(id) / "islem.json"));
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().full());
    return loaded ? *loaded : jobs::JobMeta{};
}

// As meta(): a failure is recorded and an empty StoredPage is returned.
jobs::StoredPage ProgramJobTest::record(const std::string& id, std::uint64_t page) const {
    auto stored = jobs::StoredPage::from_json(read_file(job_folder(id) / jobs::page_record_name(page)));
    EXPECT_TRUE(stored) << page << ": " << (stored ? "" : stored.error().full());
    return stored ? *stored : jobs::StoredPage{};
}

}  // namespace kavrin::test
