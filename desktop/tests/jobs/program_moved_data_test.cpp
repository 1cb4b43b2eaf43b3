// A data folder copied to another place or moved there, with a job in it:
// the real program started on the new place opens the job with the paths of
// its page files there, shows their images, and reads a page again; page
// records keep their format, and nothing of the old place is touched.

#include <signal.h>

#include <gtest/gtest.h>

#include "common/json.hpp"
#include "jobs/job_files.hpp"
#include "jobs/page_record.hpp"
#include "program_job_test.hpp"
#include "sheet_files.hpp"

namespace kavrin::jobs {
namespace {

namespace fs = std::filesystem;
using test::CallReply;
using test::json_string;
using test::RunningProgram;

// The text member `name` of a JSON object's text; empty when it has none.
std::string text_of(const json::Value& object, std::string_view name) {
    const json::Value* value = object.find(name);
    return value != nullptr && value->kind == json::Kind::String ? value->text : std::string();
}

// Every cell's value of a read sheet, field by field.
std::vector<std::optional<std::string>> values_of(const omr::SheetRead& sheet) {
    std::vector<std::optional<std::string>> values;
    for (const omr::FieldRead& field : sheet.fields)
        for (const omr::Cell& cell : field.cells) values.push_back(cell.value);
    return values;
}

class ProgramMovedData : public test::ProgramJobTest {
protected:
    // Imports one sheet into the data folder and stops the program; gives the job's id.
    std::string job_of_one_sheet() const {
        const std::string sheet =
            file("kagit.jpg", sessions::test::to_jpeg(sessions::test::make_sheet("kavrin-40", 311).page.image));
        RunningProgram program(home(), data());
        EXPECT_TRUE(program.started());
        const std::string id = start_import(program, {sheet});
        EXPECT_TRUE(program.wait_event("scan-finished"));
        program.kill(SIGTERM);
        EXPECT_EQ(program.wait_exit(), 0);
        return id;
    }

    // The image and the review image named by a page record, as the program
    // replies it, lie in `folder`, and the program shows both.
    static void expect_files_in(RunningProgram& program, const json::Value& page, const fs::path& folder) {
        const std::string image = text_of(page, "image");
        const std::string control = text_of(page, "control");
        EXPECT_EQ(image, (folder / page_image_name(1)).string());
        EXPECT_EQ(control, (folder / control_image_name(1)).string());
        EXPECT_EQ(program.image(image).status, 200) << image;
        EXPECT_EQ(program.image(control).status, 200) << control;
    }
};

TEST_F(ProgramMovedData, AJobOpensAndReadsAgainAtTheDataFolderNewPlace) {
    const std::string id = job_of_one_sheet();
    const StoredPage stored = record(id, 1);
    ASSERT_TRUE(stored.result.sheet) << stored.result.error.value_or("");
    ASSERT_EQ(stored.result.image, (job_folder(id) / page_image_name(1)).string());
    const std::string old_record = test::read_file(job_folder(id) / page_record_name(1));

    // Copied first (the old place stays), then moved (it goes).
    const struct { const char* how; const char* place; bool old_stays; } cases[] = {
        {"copied", "kopya", true},
        {"moved", "tasindi", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const fs::path moved = dir_.path() / c.place / "veri";
        fs::create_directories(moved.parent_path());
        if (c.old_stays) fs::copy(data(), moved, fs::copy_options::recursive);
        else fs::rename(data(), moved);
        const fs::path folder = moved / "taramalar" / id;

        RunningProgram program(home(), moved);
        ASSERT_TRUE(program.started());
        const CallReply opened = program.call("open_job", R"({"id":)" + json_string(id) + "}");
        ASSERT_TRUE(opened.ok) << opened.value;
        auto reply = json::parse(opened.value);
        ASSERT_TRUE(reply && reply->find("pages") && reply->find("pages")->items.size() == 1) << opened.value;
        expect_files_in(program, reply->find("pages")->items[0], folder);
        // The old place is outside the data folder now: no image of it is shown.
        if (c.old_stays) {
            EXPECT_EQ(program.image(stored.result.image).status, 404);
        }

        const CallReply page = program.call("get_page", R"({"id":)" + json_string(id) + R"(,"page":1})");
        ASSERT_TRUE(page.ok) << page.value;
        expect_files_in(program, *json::parse(page.value), folder);

        const std::string image = (folder / page_image_name(1)).string();
        const CallReply reread = program.call("reread_page", R"({"session":)" + json_string(id) +
                                                                 R"(,"page":1,"image":)" + json_string(image) +
                                                                 R"(,"form":"kavrin-40"})");
        ASSERT_TRUE(reread.ok) << reread.value;
        auto result = json::parse(reread.value);
        ASSERT_TRUE(result);
        EXPECT_EQ(text_of(*result, "error"), "");
        expect_files_in(program, *result, folder);
        // The record read again is stored in its format, with the files' new paths.
        auto again = StoredPage::from_json(test::read_file(folder / page_record_name(1)));
        ASSERT_TRUE(again) << again.error().full();
        EXPECT_EQ(again->result.image, image);
        EXPECT_EQ(again->result.control, (folder / control_image_name(1)).string());
        EXPECT_EQ(again->result.form, stored.result.form);
        ASSERT_TRUE(again->result.sheet);
        EXPECT_EQ(values_of(*again->result.sheet), values_of(*stored.result.sheet));

        program.kill(SIGTERM);
        EXPECT_EQ(program.wait_exit(), 0);
        if (c.old_stays) {
            EXPECT_EQ(test::read_file(job_folder(id) / page_record_name(1)), old_record) << "the old place is untouched";
        }
    }
}

}  // namespace
}  // namespace kavrin::jobs
