// The reply of open_job, written in shares for a large job, is the same JSON
// text as one written page after page: {"job": summary, "pages": [...]}, with
// or without the cells' measures.

#include <gtest/gtest.h>

#include "app/command_handlers.hpp"
#include "common/json_write.hpp"
#include "jobs/job_commands.hpp"
#include "jobs/job_files.hpp"
#include "jobs/page_measures.hpp"
#include "test_files.hpp"
#include "test_records.hpp"

namespace kavrin::app {
namespace {

std::string written_page_after_page(const jobs::OpenedJob& opened, PageMeasures measures = PageMeasures::Kept) {
    std::string out;
    json::ObjectWriter object(out);
    opened.job.serialize(object.key("job"));
    json::write_list(object.key("pages"), opened.pages, [measures](std::string& o, const jobs::StoredPage& page) {
        if (measures == PageMeasures::Kept) page.serialize(o);
        else jobs::without_measures(page).serialize(o);
    });
    return out;
}

TEST(OpenedJobReply, TheSameTextWhateverTheNumberOfPages) {
    for (const std::uint64_t pages : {0u, 1u, 24u, 26u, 240u}) {
        test::TempDir dir;
        jobs::JobStore store(dir.path() / "taramalar");
        const std::string id = store.create_job(std::string("Deneme")).value().id;
        for (std::uint64_t page = 1; page <= pages; ++page) {
            const auto image = store.root() / id / jobs::page_image_name(page);
            ASSERT_TRUE(store.store_page(id, test::stored_page(id, page, image, page % 7 == 0 ? nullptr : "f",
                                                               {test::cell(page % 5, omr::CellStatus::Ok, "B")})));
        }
        const Reply reply = opened_job_reply(store, id);
        ASSERT_TRUE(reply) << reply.error().message();
        EXPECT_EQ(*reply, written_page_after_page(jobs::open_job(store, id).value())) << pages << " pages";
        const Reply light = opened_job_reply(store, id, PageMeasures::Left);
        ASSERT_TRUE(light) << light.error().message();
        EXPECT_EQ(*light, written_page_after_page(jobs::open_job(store, id).value(), PageMeasures::Left)) << pages << " pages";
        if (pages > 0) {
            EXPECT_EQ(light->find("\"scores\":[12.0,0.5]"), std::string::npos);
            EXPECT_NE(reply->find("\"scores\":[12.0,0.5]"), std::string::npos);
        }
    }
    test::TempDir dir;
    jobs::JobStore store(dir.path() / "taramalar");
    EXPECT_EQ(opened_job_reply(store, "404").error().message(), jobs::kJobNotFound);
}

}  // namespace
}  // namespace kavrin::app
