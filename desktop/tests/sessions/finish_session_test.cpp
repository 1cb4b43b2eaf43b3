// The end of a session: the run or the removal of an empty new job, the
// scanning flag cleared before the page hears of the end, and the record of
// the end with the session's notes and warnings.

#include "sessions/finish_session.hpp"

#include <gtest/gtest.h>

#include "account/account_session.hpp"
#include "jobs/job_files.hpp"
#include "session_fixture.hpp"

namespace kavrin::sessions {
namespace {

namespace fs = std::filesystem;

class FinishSession : public ::testing::Test {
protected:
    ScanSession session(const jobs::JobMeta& job, bool new_job) {
        ScanSession s;
        s.services = fixture_.services();
        s.job_id = job.id;
        s.job_folder = fixture_.job_folder(job.id);
        s.source = "import";
        s.new_job = new_job;
        fixture_.state_->scanning = true;
        return s;
    }
    void add_page(const jobs::JobMeta& job) {
        jobs::PageResult page;
        page.session = job.id;
        page.page = 1;
        page.image = (fixture_.job_folder(job.id) / jobs::page_image_name(1)).string();
        ASSERT_TRUE(fixture_.store().store_page(job.id, jobs::StoredPage{page, {}}));
    }

    test::SessionFixture fixture_;
};

// The flag is clear when `scan-finished` goes out, so that the page may start again at once.
TEST_F(FinishSession, AppendsTheRunAndClearsTheFlagBeforeTheEvent) {
    const jobs::JobMeta job = fixture_.store().create_job(std::nullopt).value();
    add_page(job);
    bool scanning_at_event = true;
    fixture_.app->on_emit = [&](const test::Event&) { scanning_at_event = fixture_.state_->scanning.load(); };
    ScanSession s = session(job, true);
    s.source = "pdf";
    SessionMessages messages;
    messages.add_note("1 boş sayfa atlandı");
    messages.add_warning("uyarı");
    finish_session(std::move(s), 3, Error("İçe aktarma iptal edildi.").context("dış"), messages);

    EXPECT_FALSE(scanning_at_event);
    EXPECT_FALSE(fixture_.state_->scanning.load());
    const auto events = fixture_.app->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "scan-finished");
    EXPECT_EQ(events[0].payload, "{\"session\":\"" + job.id +
                                     R"(","pages":3,"error":"dış","notes":["1 boş sayfa atlandı"],"warnings":["uyarı"]})");
    const jobs::JobMeta after = fixture_.load(job.id);
    ASSERT_EQ(after.runs.size(), 1u);
    EXPECT_EQ(after.runs[0].source, "pdf");
    EXPECT_EQ(after.runs[0].scanner, std::nullopt);
    EXPECT_EQ(after.runs[0].pages, 3u);
    EXPECT_GE(after.runs[0].at, job.created_at);
}

// Without pages: a new empty job goes, a continued job or a job that got
// pages meanwhile stays untouched.
TEST_F(FinishSession, RemovesOnlyANewJobWithoutPages) {
    const struct {
        bool new_job;
        bool has_page;
        bool removed;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const auto& c : cases) {
        const jobs::JobMeta job = fixture_.store().create_job(std::nullopt).value();
        if (c.has_page) add_page(job);
        const jobs::JobMeta before = fixture_.load(job.id);
        SessionMessages messages;
        finish_session(session(job, c.new_job), 0, std::nullopt, messages);
        EXPECT_EQ(!fs::exists(fixture_.job_folder(job.id)), c.removed) << c.new_job << c.has_page;
        if (!c.removed) {
            EXPECT_EQ(fixture_.load(job.id), before);
        }
        EXPECT_FALSE(fixture_.state_->scanning.load());
    }
}

// A job that vanished meanwhile: nothing to append to, the session still ends.
TEST_F(FinishSession, EndsEvenWhenTheRunCannotBeAppended) {
    const jobs::JobMeta job = fixture_.store().create_job(std::nullopt).value();
    fs::remove_all(fixture_.job_folder(job.id));
    SessionMessages messages;
    finish_session(session(job, true), 2, std::nullopt, messages);
    EXPECT_FALSE(fixture_.state_->scanning.load());
    EXPECT_EQ(fixture_.app->events_named("scan-finished").size(), 1u);
    EXPECT_FALSE(fs::exists(fixture_.job_folder(job.id)));
}

// The page hears the account's status again right after the end.
TEST_F(FinishSession, TellsTheAccountStatusAfterTheEnd) {
    const net::VendorConfig nowhere{"https://127.0.0.1:1", "127.0.0.1", {}};
    const fs::path folder = fixture_.state_->data_dir;
    fixture_.state_->account = account::AccountSession::open(
        folder, account::SecretBox(folder / "anahtar"), nowhere,
        net::ApiClient::create(std::chrono::seconds(1), nowhere,
                               net::ProxySources{[](std::string_view) { return std::optional<std::string>(); }, {}}));
    const jobs::JobMeta job = fixture_.store().create_job(std::nullopt).value();
    add_page(job);
    SessionMessages messages;
    finish_session(session(job, false), 1, std::nullopt, messages);
    const auto events = fixture_.app->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "scan-finished");
    EXPECT_EQ(events[1].name, "account-status");
    EXPECT_EQ(events[1].payload, R"({"mode":"guest","name":null,"email":null,"online":false,"last_sync":null})");
}

}  // namespace
}  // namespace kavrin::sessions
