// The page pipeline: the page image written as it came, the page read, its
// record stored and the page announced, in that order and in the order the
// pages came however many are read at once; failures are recorded and
// announced like any page; a page that cannot be stored or a cancellation
// drops every later page unwritten.

#include "sessions/page_pipeline.hpp"

#include <gtest/gtest.h>

#include "app/commands_sessions.hpp"
#include "file_steps.hpp"
#include "jobs/job_files.hpp"
#include "sessions/page_reading.hpp"
#include "session_fixture.hpp"

namespace kavrin::sessions {
namespace {

namespace fs = std::filesystem;

// Enough workers that pages overtake each other while being read.
constexpr unsigned kWorkers = 4;

class PagePipelineTest : public ::testing::Test {
protected:
    PagePipelineTest() {
        meta_ = fixture_.store().create_job(std::string("Deneme")).value();
        folder_ = fixture_.job_folder(meta_.id);
    }
    PageTarget target(std::uint64_t offset) const {
        return PageTarget{app::session_events(fixture_.app), fixture_.state_->forms, fixture_.state_->jobs, meta_.id, folder_,
                          std::nullopt, offset};
    }
    // Hands the pages over with the indexes from `first` on, and waits for the pipeline's end.
    Status run(std::uint64_t offset, const std::vector<std::string>& pages, std::uint64_t first = 1,
               const std::atomic<bool>* cancel = nullptr) {
        PagePipeline pipeline(target(offset), kWorkers, cancel);
        std::uint64_t index = first - 1;
        Status handed = ok_status();
        for (const std::string& bytes : pages) {
            handed = pipeline.add(++index, bytes);
            if (!handed) break;
        }
        Status finished = pipeline.finish();
        count_ = pipeline.stored();
        cancelled_ = pipeline.cancelled();
        if (!handed) {
            EXPECT_FALSE(finished);
            if (!finished) {
                EXPECT_EQ(handed.error().message(), finished.error().message());
            }
        }
        return finished;
    }
    jobs::StoredPage stored(std::uint64_t page) const {
        auto record = jobs::StoredPage::from_json(test::read_file(folder_ / jobs::page_record_name(page)));
        EXPECT_TRUE(record) << record.error().full();
        return record ? *record : jobs::StoredPage{};
    }

    // Temporary files left in the job folder (their names begin with a dot).
    std::vector<std::string> temporaries() const {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().filename().string().starts_with(".")) left.push_back(entry.path().filename().string());
        return left;
    }

    test::SessionFixture fixture_;
    jobs::JobMeta meta_;
    fs::path folder_;
    std::uint32_t count_ = 0;
    bool cancelled_ = false;
};

// Every file of a page reaches stable storage before the next step that
// relies on it: the bytes of its image, review image and record are flushed
// before they take their names, the record takes its name after the images,
// the folder entries are flushed before the record's brief enters
// islem.json, and all of it before the page hears of it. The steps are
// taken through the store's file layer.
TEST_F(PagePipelineTest, EveryFileOfAPageIsOnStableStorageBeforeItIsAnnounced) {
    const std::string jpeg = test::to_jpeg(test::make_sheet("kavrin-20", 17).page.image);
    kavrin::test::FileSteps steps;
    auto store = std::make_shared<jobs::JobStore>(fixture_.store().root(), steps);
    fixture_.app->on_emit = [&](const test::Event& event) {
        if (event.name == "scan-page") steps.note("event", test::member(event.payload, "page"));
    };
    PageTarget noted = target(0);
    noted.store = store;
    {
        PagePipeline pipeline(noted, kWorkers, nullptr);
        for (std::uint64_t index = 1; index <= 3; ++index) ASSERT_TRUE(pipeline.add(index, jpeg));
        ASSERT_TRUE(pipeline.finish());
    }
    const std::vector<kavrin::test::FileSteps::Step> taken = steps.steps();
    // The position of the first step of that kind on a file of that name
    // (a temporary file's name begins with a dot and the file's name).
    const auto position = [&](std::string_view operation, const std::string& name, std::size_t from = 0) {
        for (std::size_t i = from; i < taken.size(); ++i) {
            const std::string file = taken[i].path.filename().string();
            if (taken[i].operation == operation && (file == name || file.starts_with("." + name + ".tmp-")))
                return i;
        }
        ADD_FAILURE() << "no " << operation << " of " << name;
        return taken.size();
    };
    for (std::uint64_t page = 1; page <= 3; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const std::string image = jobs::page_image_name(page);
        const std::string review = jobs::control_image_name(page);
        const std::string record = jobs::page_record_name(page);
        const std::size_t event = position("event", std::to_string(page));
        const std::size_t image_named = position("rename", image);
        const std::size_t review_named = position("rename", review);
        const std::size_t record_named = position("rename", record);
        EXPECT_LT(position("sync", image), image_named);
        EXPECT_LT(position("sync", review), review_named);
        EXPECT_LT(position("sync", record), record_named);
        // No record ever names an image that is not there.
        EXPECT_LT(image_named, record_named);
        EXPECT_LT(review_named, record_named);
        const std::size_t map_named = position("rename", "islem.json", record_named);
        EXPECT_LT(position("sync-folder", folder_.filename().string(), record_named), map_named);
        EXPECT_LT(position("sync", "islem.json", record_named), map_named);
        EXPECT_LT(position("sync-folder", folder_.filename().string(), map_named), event);
    }
}

// Page 7 of a job that held pages 1 to 5: offset 5, index 2.
TEST_F(PagePipelineTest, NumbersThePageAfterTheOffsetAndStoresItBeforeAnnouncingIt) {
    const test::Sheet sheet = test::make_sheet("kavrin-40", 7);
    const std::string jpeg = test::to_jpeg(sheet.page.image);
    // The record must be on disk when the page hears of it.
    bool stored_before_event = false;
    fixture_.app->on_emit = [&](const test::Event& event) {
        if (event.name == "scan-page") stored_before_event = fs::exists(folder_ / "sayfa-007.json");
    };
    EXPECT_TRUE(run(5, {jpeg}, 2));

    EXPECT_EQ(count_, 1u);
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
TEST_F(PagePipelineTest, StoresAnyBytesUnchangedAndRecordsWhyTheyCannotBeRead) {
    const test::Sheet sheet = test::make_sheet("kavrin-20", 8);
    const struct {
        std::string bytes;
        const char* error_prefix;
    } cases[] = {
        {test::to_png(sheet.page.image), nullptr},
        {"düz metin", "Görüntü açılamadı: "},
        {"", "Görüntü açılamadı: "},
        {test::to_jpeg(RgbImage(600, 800)), "Boş sayfa: zamanlama işareti bulunamadı"},
    };
    std::vector<std::string> pages;
    for (const auto& c : cases) pages.push_back(c.bytes);
    EXPECT_TRUE(run(0, pages));
    std::uint64_t index = 0;
    for (const auto& c : cases) {
        ++index;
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
    EXPECT_EQ(count_, 4u);
    EXPECT_EQ(fixture_.app->events_named("scan-page").size(), 4u);
    EXPECT_EQ(fixture_.load(meta_.id).pages.size(), 4u);
}

// The job folder is gone: the page cannot be written; it is announced with
// its error, not counted, and its failure ends the session.
TEST_F(PagePipelineTest, APageThatCannotBeWrittenIsAnnouncedButNotCounted) {
    fs::remove_all(folder_);
    const Status handled = run(0, {"bytes"});
    ASSERT_FALSE(handled);
    EXPECT_TRUE(handled.error().message().starts_with("Görüntü kaydedilemedi: ")) << handled.error().message();
    EXPECT_EQ(count_, 0u);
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
TEST_F(PagePipelineTest, APageWhoseRecordCannotBeStoredEndsTheSession) {
    fs::create_directories(folder_ / jobs::page_record_name(1));
    const Status handled = run(0, {test::to_jpeg(RgbImage(60, 80))});
    ASSERT_FALSE(handled);
    EXPECT_TRUE(handled.error().message().starts_with("Sayfa kaydedilemedi: ")) << handled.error().message();
    EXPECT_EQ(count_, 0u);
    EXPECT_TRUE(fixture_.app->events_named("scan-page").empty());
    EXPECT_TRUE(fs::exists(folder_ / jobs::page_image_name(1)));
    EXPECT_TRUE(fixture_.load(meta_.id).pages.empty());
}

// Pages that take very different times to read (sheets of the large and the
// small forms, and bytes that fail at once) overtake each other on the
// workers; they are still stored and announced in the order they came, each
// with its record and every record before it already on disk.
TEST_F(PagePipelineTest, StoresAndAnnouncesThePagesInTheOrderTheyCame) {
    const std::string large = test::to_jpeg(test::make_sheet("optik-129", 21).page.image);
    const std::string small = test::to_jpeg(test::make_sheet("kavrin-20", 22).page.image);
    std::vector<std::string> pages;
    for (int i = 0; i < 4; ++i) {
        pages.push_back(large);
        pages.push_back("bozuk");
        pages.push_back(small);
    }
    constexpr std::uint64_t kOffset = 3;
    std::vector<std::uint64_t> announced;
    bool all_records_before_event = true;
    fixture_.app->on_emit = [&](const test::Event& event) {
        if (event.name != "scan-page") return;
        const std::uint64_t page = std::stoull(test::member(event.payload, "page"));
        announced.push_back(page);
        const jobs::JobMeta meta = fixture_.load(meta_.id);
        for (std::uint64_t earlier = kOffset + 1; earlier <= page; ++earlier)
            all_records_before_event = all_records_before_event && meta.pages.contains(earlier) &&
                                       fs::exists(folder_ / jobs::page_record_name(earlier));
    };
    EXPECT_TRUE(run(kOffset, pages));

    std::vector<std::uint64_t> expected;
    for (std::uint64_t i = 1; i <= pages.size(); ++i) expected.push_back(kOffset + i);
    EXPECT_EQ(announced, expected);
    EXPECT_TRUE(all_records_before_event);
    EXPECT_EQ(count_, pages.size());
    for (std::uint64_t i = 1; i <= pages.size(); ++i) {
        const jobs::StoredPage record = stored(kOffset + i);
        EXPECT_EQ(test::read_file(folder_ / jobs::page_image_name(kOffset + i)), pages[i - 1]) << i;
        const char* form = i % 3 == 1 ? "optik-129" : i % 3 == 0 ? "kavrin-20" : nullptr;
        if (form) {
            EXPECT_EQ(record.result.form, form) << i;
        } else {
            EXPECT_TRUE(record.result.error) << i;
        }
    }
}

// The record of the third page cannot be stored: the two before it are
// stored and announced, and nothing of any page after it reaches the disk.
TEST_F(PagePipelineTest, APageThatCannotBeStoredDropsEveryLaterPage) {
    const std::string jpeg = test::to_jpeg(test::make_sheet("kavrin-20", 23).page.image);
    fs::create_directories(folder_ / jobs::page_record_name(3));
    const Status handled = run(0, std::vector<std::string>(12, jpeg));
    ASSERT_FALSE(handled);
    EXPECT_TRUE(handled.error().message().starts_with("Sayfa kaydedilemedi: ")) << handled.error().message();
    EXPECT_EQ(count_, 2u);
    EXPECT_EQ(fixture_.app->events_named("scan-page").size(), 2u);
    EXPECT_EQ(fixture_.load(meta_.id).pages.size(), 2u);
    for (std::uint64_t page = 4; page <= 12; ++page) {
        EXPECT_FALSE(fs::exists(folder_ / jobs::page_image_name(page))) << page;
        EXPECT_FALSE(fs::exists(folder_ / jobs::control_image_name(page))) << page;
    }
    // Nor are the files that the workers wrote ahead for them left behind.
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// The cancel flag, set while the second page is announced: the pages read
// ahead of the pages in hand are dropped unwritten.
TEST_F(PagePipelineTest, ACancellationDropsThePagesReadAhead) {
    const std::string jpeg = test::to_jpeg(test::make_sheet("kavrin-20", 24).page.image);
    std::atomic<bool> cancel{false};
    fixture_.app->on_emit = [&](const test::Event& event) {
        if (event.name == "scan-page" && test::member(event.payload, "page") == "2") cancel.store(true);
    };
    EXPECT_TRUE(run(0, std::vector<std::string>(10, jpeg), 1, &cancel));
    EXPECT_TRUE(cancelled_);
    // The pages stored together with the second one stay.
    EXPECT_GE(count_, 2u);
    EXPECT_LT(count_, 10u);
    EXPECT_EQ(fixture_.load(meta_.id).pages.size(), count_);
    EXPECT_EQ(fixture_.app->events_named("scan-page").size(), count_);
    for (std::uint64_t page = count_ + 1; page <= 10; ++page)
        EXPECT_FALSE(fs::exists(folder_ / jobs::page_image_name(page))) << page;
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kavrin::sessions
