// The page handler: the page image written as it came, the page read, its
// record stored and the page announced, in that order; failures are recorded
// and announced like any page.

#include "sessions/page_context.hpp"

#include <gtest/gtest.h>

#include "jobs/job_files.hpp"
#include "sessions/read_page.hpp"
#include "session_fixture.hpp"

namespace kavrin::sessions {
namespace {

namespace fs = std::filesystem;

class PageContextTest : public ::testing::Test {
protected:
    PageContextTest() {
        meta_ = fixture_.store().create_job(std::string("Deneme")).value();
        folder_ = fixture_.job_folder(meta_.id);
    }
    PageContext context(std::uint64_t offset) {
        return PageContext{fixture_.app, fixture_.state_->forms, meta_.id, folder_, fixture_.state_->jobs,
                           count_,       std::nullopt,           offset};
    }
    jobs::StoredPage stored(std::uint64_t page) const {
        auto record = jobs::StoredPage::from_json(test::read_file(folder_ / jobs::page_record_name(page)));
        EXPECT_TRUE(record) << record.error().full();
        return record ? *record : jobs::StoredPage{};
    }

    test::SessionFixture fixture_;
    jobs::JobMeta meta_;
    fs::path folder_;
    std::atomic<std::uint32_t> count_{0};
};

// Page 7 of a job that held pages 1 to 5: offset 5, index 2.
TEST_F(PageContextTest, NumbersThePageAfterTheOffsetAndStoresItBeforeAnnouncingIt) {
    const test::Sheet sheet = test::make_sheet("kavrin-40", 7);
    const std::string jpeg = test::to_jpeg(sheet.page.image);
    // The record must be on disk when the page hears of it.
    bool stored_before_event = false;
    fixture_.app->on_emit = [&](const test::Event& event) {
        if (event.name == "scan-page") stored_before_event = fs::exists(folder_ / "sayfa-007.json");
    };
    EXPECT_TRUE(context(5).handle_page(2, jpeg));

    EXPECT_EQ(count_.load(), 1u);
    EXPECT_EQ(test::read_file(folder_ / "sayfa-007.jpg"), jpeg);
    EXPECT_TRUE(fs::exists(folder_ / "sayfa-007-kontrol.jpg"));
    const jobs::StoredPage record = stored(7);
    EXPECT_EQ(record.result.page, 7u);
    EXPECT_EQ(record.result.session, meta_.id);
    EXPECT_EQ(record.result.image, (folder_ / "sayfa-007.jpg").string());
    EXPECT_EQ(record.result.control, (folder_ / "sayfa-007-kontrol.jpg").string());
    EXPECT_EQ(record.result.form, "kavrin-40");
    EXPECT_TRUE(record.edited.empty());
    ASSERT_TRUE(record.result.sheet);
    EXPECT_EQ(kit::check_read(sheet.truth, *record.result.sheet).misreads, 0u);

    const auto events = fixture_.app->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "scan-page");
    EXPECT_EQ(events[0].payload, record.result.to_json());
    EXPECT_TRUE(stored_before_event);

    const jobs::JobMeta after = fixture_.load(meta_.id);
    ASSERT_EQ(after.pages.count(7), 1u);
    EXPECT_TRUE(after.pages.at(7).ok);
    EXPECT_EQ(after.pages.at(7).form, "kavrin-40");
}

// Whatever the bytes hold, they are stored unchanged and the page is counted,
// recorded and announced.
TEST_F(PageContextTest, StoresAnyBytesUnchangedAndRecordsWhyTheyCannotBeRead) {
    const test::Sheet sheet = test::make_sheet("kavrin-20", 8);
    const struct {
        std::string bytes;
        const char* error_prefix;
    } cases[] = {
        {test::to_png(sheet.page.image), nullptr},
        {"düz metin", "Görüntü açılamadı: "},
        {"", "Görüntü açılamadı: "},
        {test::to_jpeg(RgbImage(600, 800)), "Form okunamadı: zamanlama işareti bulunamadı"},
    };
    std::uint64_t index = 0;
    for (const auto& c : cases) {
        ++index;
        EXPECT_TRUE(context(0).handle_page(index, c.bytes));
        const fs::path image = folder_ / jobs::page_image_name(index);
        EXPECT_EQ(test::read_file(image), c.bytes) << index;
        const jobs::StoredPage record = stored(index);
        if (c.error_prefix == nullptr) {
            EXPECT_EQ(record.result.error, std::nullopt);
            EXPECT_EQ(record.result.form, "kavrin-20");
        } else {
            ASSERT_TRUE(record.result.error) << index;
            EXPECT_TRUE(record.result.error->starts_with(c.error_prefix)) << *record.result.error;
            EXPECT_TRUE(record.result.form_confident);
            EXPECT_EQ(record.result.form, std::nullopt);
        }
    }
    EXPECT_EQ(count_.load(), 4u);
    EXPECT_EQ(fixture_.app->events_named("scan-page").size(), 4u);
    EXPECT_EQ(fixture_.load(meta_.id).pages.size(), 4u);
}

// The job folder is gone: the page cannot be written; it is announced with
// its error, not counted, and its failure ends the session.
TEST_F(PageContextTest, APageThatCannotBeWrittenIsAnnouncedButNotCounted) {
    fs::remove_all(folder_);
    const Status handled = context(0).handle_page(1, "bytes");
    ASSERT_FALSE(handled);
    EXPECT_TRUE(handled.error().message().starts_with("Görüntü kaydedilemedi: ")) << handled.error().message();
    EXPECT_EQ(count_.load(), 0u);
    const auto events = fixture_.app->events_named("scan-page");
    ASSERT_EQ(events.size(), 1u);
    auto value = json::parse(events[0].payload);
    ASSERT_TRUE(value);
    const std::string error = test::member(events[0].payload, "error");
    EXPECT_TRUE(error.starts_with("\"Görüntü kaydedilemedi: ")) << error;
    EXPECT_EQ(test::member(events[0].payload, "form_confident"), "false");
    EXPECT_EQ(test::member(events[0].payload, "form"), "null");
    EXPECT_EQ(test::member(events[0].payload, "control"), "null");
    EXPECT_EQ(test::member(events[0].payload, "page"), "1");
    EXPECT_FALSE(fs::exists(folder_));
}

// The record cannot be stored (its name is taken by a folder): the image
// stays for the next start to take in, the page is neither counted nor announced.
TEST_F(PageContextTest, APageWhoseRecordCannotBeStoredEndsTheSession) {
    fs::create_directories(folder_ / jobs::page_record_name(1));
    const Status handled = context(0).handle_page(1, test::to_jpeg(RgbImage(60, 80)));
    ASSERT_FALSE(handled);
    EXPECT_TRUE(handled.error().message().starts_with("Sayfa kaydedilemedi: ")) << handled.error().message();
    EXPECT_EQ(count_.load(), 0u);
    EXPECT_TRUE(fixture_.app->events_named("scan-page").empty());
    EXPECT_TRUE(fs::exists(folder_ / jobs::page_image_name(1)));
    EXPECT_TRUE(fixture_.load(meta_.id).pages.empty());
}

}  // namespace
}  // namespace kavrin::sessions
