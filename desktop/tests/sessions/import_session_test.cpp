// Import sessions run whole (on the test's thread): what the starting command
// refuses, how pages are numbered, stored and announced, and the notes,
// warnings and errors that a session ends with.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <system_error>

#include "jobs/job_files.hpp"
#include "jobs/job_store.hpp"
#include "json_text.hpp"
#include "sessions/session_start.hpp"
#include "session_fixture.hpp"
#include "test_pdf.hpp"

namespace kavrin::sessions {
namespace {

namespace fs = std::filesystem;
using test::SessionFixture;

constexpr const char* kBilevelWarning =
    " sayfa siyah-beyaz taranmış: silik kurşun kalem işaretleri kaybolmuş olabilir. Mümkünse cihazda renkli ya da "
    "gri, 200–300 DPI seçip yeniden tarayın";
constexpr const char* kLowResolutionWarning =
    " sayfa düşük çözünürlükte (150 DPI altı): kontrol edilecek hücre artabilir; 200–300 DPI önerilir";

// Few enough workers that a cancel always finds pages still to store.
constexpr unsigned kTwoWorkers = 2;
constexpr unsigned kFourWorkers = 4;

std::string finished(const std::string& id, int pages, const std::string& error_json,
                     const std::string& notes = "[]", const std::string& warnings = "[]") {
    return R"({"session":")" + id + R"(","pages":)" + std::to_string(pages) + R"(,"error":)" + error_json +
           R"(,"notes":)" + notes + R"(,"warnings":)" + warnings + "}";
}

using kavrin::test::json_string;

// The job id of a start reply.
std::string reply_id(const Result<jobs::JobSummary>& reply) {
    EXPECT_TRUE(reply) << (reply ? "" : reply.error().full());
    if (!reply) return {};
    return reply->id;
}

std::string sheet_jpeg(std::string_view form, std::uint64_t seed) {
    return test::to_jpeg(test::make_sheet(form, seed).page.image);
}

// An embedded 200 dpi colour scan on a page of the sheet's own size.
pdf::test::TestPage sheet_pdf_page(std::string_view form, std::uint64_t seed) {
    const test::Sheet sheet = test::make_sheet(form, seed);
    return test::scan_pdf_page(test::to_jpeg(sheet.page.image), sheet.page.image.width, sheet.page.image.height, 200);
}

pdf::test::TestPage blank_pdf_page() { return pdf::test::scan_page(pdf::test::white_jpeg(827, 1170), 827, 1170); }

// A page that cannot be rendered: narrower than a pixel.
pdf::test::TestPage unrenderable_pdf_page() {
    pdf::test::TestPage page;
    page.entries = "/MediaBox [0 0 0.05 800]";
    page.content = "0 0 0 rg 0 0 10000 10000 re f";
    return page;
}

// A drawn page without images: rendered, not blank.
pdf::test::TestPage vector_pdf_page() {
    pdf::test::TestPage page;
    page.content = "0 0 0 rg 100 300 300 200 re f";
    return page;
}

// A page of one 1-bit image, half of it black: rendered, black and white.
pdf::test::TestPage bilevel_pdf_page() {
    constexpr int kWidth = 160;
    constexpr int kHeight = 226;
    std::string bits(static_cast<std::size_t>(kWidth / 8 * kHeight), '\xff');
    std::fill(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(bits.size() / 2), '\0');
    pdf::test::TestPage page;
    page.images.push_back({"/Width 160 /Height 226 /ColorSpace /DeviceGray /BitsPerComponent 1", bits});
    return page;
}

class ImportSession : public ::testing::Test {
protected:
    std::vector<std::string> event_names() const {
        std::vector<std::string> names;
        for (const auto& event : fixture_.app->events()) names.push_back(event.name);
        return names;
    }
    std::string last_finished() const {
        const auto events = fixture_.app->events_named("scan-finished");
        EXPECT_EQ(events.size(), 1u);
        return events.empty() ? std::string() : events.back().payload;
    }
    std::string latest_finished() const {
        const auto events = fixture_.app->events_named("scan-finished");
        return events.empty() ? std::string() : events.back().payload;
    }
    jobs::StoredPage record(const std::string& id, std::uint64_t page) const {
        auto stored = jobs::StoredPage::from_json(
            test::read_file(fixture_.job_folder(id) / jobs::page_record_name(page)));
        EXPECT_TRUE(stored) << page;
        return stored ? *stored : jobs::StoredPage{};
    }

    SessionFixture fixture_;
};

// JPEG and PNG files become pages 1, 2, ... in the given order, their bytes
// unchanged; a file that is no image is stored and recorded like any page.
TEST_F(ImportSession, ImportsImageFilesInOrderWithTheirBytesUnchanged) {
    const test::Sheet png_sheet = test::make_sheet("kavrin-160", 2);
    const std::vector<std::string> contents = {sheet_jpeg("kavrin-40", 1), test::to_png(png_sheet.page.image),
                                               "bir resim değil"};
    const std::vector<std::string> paths = {fixture_.file("a.jpg", contents[0]), fixture_.file("b.png", contents[1]),
                                            fixture_.file("c.txt", contents[2])};
    const Result<jobs::JobSummary> reply = fixture_.import({paths, std::nullopt, std::nullopt, std::string("Deneme")});
    const std::string id = reply_id(reply);
    EXPECT_EQ(reply->name, "Deneme");
    EXPECT_EQ(reply->pages, 0u);
    EXPECT_EQ(reply->runs, 0u);

    for (std::uint64_t page = 1; page <= 3; ++page)
        EXPECT_EQ(test::read_file(fixture_.job_folder(id) / jobs::page_image_name(page)), contents[page - 1]);
    EXPECT_EQ(record(id, 1).result.form, "kavrin-40");
    EXPECT_EQ(record(id, 2).result.form, "kavrin-160");
    EXPECT_EQ(kit::check_read(png_sheet.truth, *record(id, 2).result.sheet).misreads, 0u);
    EXPECT_EQ(record(id, 3).result.error, "Görüntü açılamadı: JPEG, PNG ya da BMP görüntüsü değil");

    EXPECT_EQ(event_names(), (std::vector<std::string>{"scan-page", "scan-page", "scan-page", "scan-finished"}));
    EXPECT_EQ(last_finished(), finished(id, 3, "null", "[]", R"(["c.txt okunamadı: JPEG, PNG ya da BMP görüntüsü değil"])"));
    const jobs::JobMeta meta = fixture_.load(id);
    ASSERT_EQ(meta.runs.size(), 1u);
    EXPECT_EQ(meta.runs[0].source, "import");
    EXPECT_EQ(meta.runs[0].scanner, std::nullopt);
    EXPECT_EQ(meta.runs[0].pages, 3u);
    EXPECT_EQ(meta.pages.size(), 3u);
    EXPECT_FALSE(fixture_.state_->scanning.load());
}

TEST_F(ImportSession, RefusesAnEmptyListWithoutCreatingAJob) {
    const Result<jobs::JobSummary> reply = fixture_.import({});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message(), "Dosya seçilmedi.");
    EXPECT_TRUE(fixture_.job_ids().empty());
    EXPECT_TRUE(fixture_.app->events().empty());
}

// Refused starts leave no job behind.
TEST_F(ImportSession, RefusesAnUnknownFormOrASecondSession) {
    const std::string path = fixture_.file("a.jpg", "x");
    Result<jobs::JobSummary> reply = fixture_.import({{path}, std::string("yok-boyle-form"), std::nullopt, std::nullopt});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message(), "Bilinmeyen form: yok-boyle-form");
    EXPECT_TRUE(fixture_.job_ids().empty());
    EXPECT_FALSE(fixture_.state_->scanning.load());

    fixture_.state_->scanning = true;
    reply = fixture_.import({{path}, std::nullopt, std::nullopt, std::nullopt});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message(), "Zaten süren bir tarama var.");
    EXPECT_TRUE(fixture_.job_ids().empty());
    EXPECT_TRUE(fixture_.state_->scanning.load()) << "the running session keeps its flag";
    EXPECT_TRUE(fixture_.app->events().empty());
}

TEST_F(ImportSession, RefusesAJobToContinueThatCannotBeLoaded) {
    const std::string path = fixture_.file("a.jpg", "x");
    const std::pair<const char*, const char*> cases[] = {
        {"12a", "Geçersiz işlem kimliği"},
        {"", "Geçersiz işlem kimliği"},
        {"999", "İşlem bulunamadı"},
        {"../taramalar", "Geçersiz işlem kimliği"},
    };
    for (const auto& [append, error] : cases) {
        const Result<jobs::JobSummary> reply = fixture_.import({{path}, std::nullopt, std::string(append), std::nullopt});
        ASSERT_FALSE(reply) << append;
        EXPECT_EQ(reply.error().message(), error) << append;
    }
    EXPECT_TRUE(fixture_.job_ids().empty());
    EXPECT_FALSE(fixture_.state_->scanning.load());
}

// A continued job receives numbers after its highest page, also past a page
// image on disk that the job does not list (left by an ended program).
TEST_F(ImportSession, ContinuesAJobAfterItsHighestPageAndEveryImageOnDisk) {
    const jobs::JobMeta job = fixture_.store().create_job(std::string("Eski")).value();
    for (std::uint64_t page : {1, 2, 9}) {
        jobs::PageResult result;
        result.session = job.id;
        result.page = page;
        result.image = (fixture_.job_folder(job.id) / jobs::page_image_name(page)).string();
        ASSERT_TRUE(fixture_.store().store_page(job.id, jobs::StoredPage{result, {}}));
    }
    const std::string path = fixture_.file("a.jpg", sheet_jpeg("kavrin-20", 3));
    Result<jobs::JobSummary> reply = fixture_.import({{path}, std::nullopt, job.id, std::string("yok sayılır")});
    EXPECT_EQ(reply_id(reply), job.id);
    EXPECT_EQ(reply->pages, 3u);
    EXPECT_EQ(reply->name, "Eski");
    EXPECT_EQ(record(job.id, 10).result.form, "kavrin-20");

    test::write_file(fixture_.job_folder(job.id) / "sayfa-012.jpg", "eski görüntü");
    reply = fixture_.import({{path, path}, std::nullopt, job.id, std::nullopt});
    ASSERT_TRUE(reply);
    EXPECT_EQ(test::read_file(fixture_.job_folder(job.id) / "sayfa-012.jpg"), "eski görüntü");
    EXPECT_EQ(record(job.id, 13).result.page, 13u);
    EXPECT_EQ(record(job.id, 14).result.page, 14u);
    const jobs::JobMeta meta = fixture_.load(job.id);
    EXPECT_EQ(meta.name, "Eski");
    ASSERT_EQ(meta.runs.size(), 2u);
    EXPECT_EQ(meta.runs[1].pages, 2u);
    EXPECT_EQ(meta.pages.size(), 6u);
}

// A session that hands over no page removes the job it created; a continued
// job stays as it was, without a run.
TEST_F(ImportSession, RemovesANewJobThatGotNoPageAndKeepsAContinuedOne) {
    pdf::test::TempDir files;
    const std::string blanks =
        files.write("bos.pdf", pdf::test::pdf_with_pages({blank_pdf_page(), blank_pdf_page()})).string();
    Result<jobs::JobSummary> reply = fixture_.import({{blanks}, std::nullopt, std::nullopt, std::nullopt});
    const std::string id = reply_id(reply);
    EXPECT_FALSE(fs::exists(fixture_.job_folder(id)));
    EXPECT_EQ(last_finished(), finished(id, 0, "null", R"(["2 boş sayfa atlandı"])"));

    const jobs::JobMeta job = fixture_.store().create_job(std::string("Devam")).value();
    fixture_.app = std::make_shared<test::FakeApp>();
    reply = fixture_.import({{blanks}, std::nullopt, job.id, std::nullopt});
    ASSERT_TRUE(reply);
    EXPECT_EQ(fixture_.load(job.id), job);
    EXPECT_EQ(last_finished(), finished(job.id, 0, "null", R"(["2 boş sayfa atlandı"])"));
}

// The cancel flag, set while the second page is announced, stops the
// session before the last file: the pages stored with the second one (read
// meanwhile and stored together, at most the 4 pages that 2 workers hold)
// stay, every later one is dropped unwritten.
TEST_F(ImportSession, StopsAfterThePagesInHandWhenCancelled) {
    const std::string jpeg = sheet_jpeg("kavrin-40", 4);
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) paths.push_back(fixture_.file("s" + std::to_string(i) + ".jpg", jpeg));
    int pages_seen = 0;
    fixture_.app->on_emit = [&](const test::Event& event) {
        if (event.name == "scan-page" && ++pages_seen == 2) cancel_scan(*fixture_.state_->cancel);
    };
    const std::string id = reply_id(fixture_.import({paths, std::nullopt, std::nullopt, std::nullopt}, kTwoWorkers));
    const jobs::JobMeta meta = fixture_.load(id);
    const std::size_t stored = meta.pages.size();
    EXPECT_GE(stored, 2u);
    EXPECT_LT(stored, paths.size());
    // The end note names the files left out: one page a file, stored in order.
    std::string untaken;
    for (std::size_t i = stored; i < paths.size(); ++i) untaken += (i == stored ? "" : ", ") + ("s" + std::to_string(i) + ".jpg");
    const std::string note = std::to_string(stored) + "/10 dosya alındı; alınmayanlar: " + untaken;
    EXPECT_EQ(last_finished(), finished(id, static_cast<int>(stored), "\"İçe aktarma iptal edildi.\"", "[" + json_string(note) + "]"));
    EXPECT_EQ(fixture_.app->events_named("scan-page").size(), stored);
    ASSERT_EQ(meta.runs.size(), 1u);
    EXPECT_EQ(meta.runs[0].pages, stored);
    EXPECT_FALSE(fs::exists(fixture_.job_folder(id) / jobs::page_image_name(stored + 1)));
    EXPECT_FALSE(fixture_.state_->scanning.load());
}

// A cancellation while no session runs is forgotten by the next start.
TEST_F(ImportSession, ForgetsACancellationWhileIdle) {
    cancel_scan(*fixture_.state_->cancel);
    const std::string path = fixture_.file("a.jpg", sheet_jpeg("kavrin-20", 5));
    const std::string id = reply_id(fixture_.import({{path, path}, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(last_finished(), finished(id, 2, "null"));
}

// A file that cannot be read ends the session; the pages before it stay.
TEST_F(ImportSession, EndsTheSessionAtAFileThatCannotBeRead) {
    const std::string good = fixture_.file("iyi.jpg", sheet_jpeg("kavrin-20", 6));
    fs::create_directory(fixture_.inbox() / "klasor.jpg");
    ASSERT_EQ(::mkfifo((fixture_.inbox() / "boru.jpg").c_str(), 0600), 0);
    const struct { std::string name, error, shown; } cases[] = {
        {"yok.jpg", "yok.jpg okunamadı: dosya ya da klasör yok", "yok.jpg"},
        {"klasor.jpg", "klasor.jpg okunamadı: bir klasör", "klasor.jpg"},
        {"boru.jpg", "boru.jpg okunamadı: düzenli bir dosya değil", "boru.jpg"},
        {"/dev/zero", "zero okunamadı: düzenli bir dosya değil", "zero"},
    };
    for (const auto& [name, error, shown] : cases) {
        fixture_.app = std::make_shared<test::FakeApp>();
        const std::string bad = name.starts_with('/') ? name : (fixture_.inbox() / name).string();
        const std::string id = reply_id(fixture_.import({{good, bad, good}, std::nullopt, std::nullopt, std::nullopt}));
        const std::string note = "1/3 dosya alındı; alınmayanlar: " + shown + ", iyi.jpg";
        EXPECT_EQ(last_finished(), finished(id, 1, json_string(error), "[" + json_string(note) + "]"));
        const jobs::JobMeta meta = fixture_.load(id);
        EXPECT_EQ(meta.pages.size(), 1u);
        ASSERT_EQ(meta.runs.size(), 1u);
        EXPECT_EQ(meta.runs[0].pages, 1u);
    }
}

// The flag of a session that could not be started does not stay set.
TEST_F(ImportSession, ClearsTheFlagWhenTheThreadCannotStart) {
    const std::string path = fixture_.file("a.jpg", "x");
    const Result<jobs::JobSummary> reply = import_images(
        fixture_.services(), {{path}, std::nullopt, std::nullopt, std::nullopt},
        [](std::function<void()>) { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); });
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().message().starts_with("Oturum başlatılamadı: ")) << reply.error().message();
    EXPECT_FALSE(fixture_.state_->scanning.load());
}

// The session thread started, but its page threads cannot all start (memory
// or the thread limit ran out after some of them). Without its storing thread
// and one worker the session ends with its error, the job it made goes, no
// thread is left behind, and the next import runs; with them it reads every
// page on the workers it has.
TEST_F(ImportSession, ReadsWithThePageThreadsItCanStart) {
    const std::string path = fixture_.file("a.jpg", sheet_jpeg("kavrin-20", 41));
    const std::vector<std::string> paths(5, path);
    for (const int threads_started : {0, 1, 2, 3}) {
        SCOPED_TRACE(std::to_string(threads_started) + " threads started");
        int started = 0;
        SessionServices failing = fixture_.services();
        failing.page_workers = kFourWorkers;
        failing.start_thread = [&started, threads_started](std::function<void()> body) {
            if (started == threads_started)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            ++started;
            return std::thread(std::move(body));
        };
        const std::string id = reply_id(import_images(failing, {paths, std::nullopt, std::nullopt, std::nullopt},
                                                      [](std::function<void()> body) { body(); }));
        const std::string end = latest_finished();
        if (threads_started < 2) {
            EXPECT_TRUE(test::member(end, "error").starts_with("\"Oturum başlatılamadı: iş parçacığı başlatılamadı: "))
                << end;
            EXPECT_EQ(test::member(end, "pages"), "0");
            EXPECT_FALSE(fs::exists(fixture_.job_folder(id)));
        } else {
            EXPECT_EQ(end, finished(id, 5, "null"));
            EXPECT_EQ(fixture_.load(id).pages.size(), 5u);
            for (std::uint64_t page = 1; page <= 5; ++page) EXPECT_EQ(record(id, page).result.form, "kavrin-20") << page;
        }
        EXPECT_FALSE(fixture_.state_->scanning.load());

        const std::string next = reply_id(fixture_.import({{path}, std::nullopt, std::nullopt, std::nullopt}));
        EXPECT_EQ(latest_finished(), finished(next, 1, "null"));
    }
}

// Ten PDF pages, two of them blank: eight pages numbered 1 to 8 and one note.
TEST_F(ImportSession, SkipsBlankPdfPagesWithANote) {
    std::vector<pdf::test::TestPage> pages;
    std::vector<std::string> forms;
    for (int i = 1; i <= 10; ++i) {
        if (i == 3 || i == 7) {
            pages.push_back(blank_pdf_page());
            continue;
        }
        const auto& form = test::builtin_forms()[static_cast<std::size_t>(i) % test::builtin_forms().size()]->id;
        pages.push_back(sheet_pdf_page(form, static_cast<std::uint64_t>(100 + i)));
        forms.push_back(form);
    }
    pdf::test::TempDir files;
    const std::string path = files.write("sinav.PDF", pdf::test::pdf_with_pages(pages)).string();
    const std::string id = reply_id(fixture_.import({{path}, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(last_finished(), finished(id, 8, "null", R"(["2 boş sayfa atlandı"])"));
    for (std::uint64_t page = 1; page <= 8; ++page) EXPECT_EQ(record(id, page).result.form, forms[page - 1]) << page;
    EXPECT_FALSE(fs::exists(fixture_.job_folder(id) / "sayfa-009.jpg"));
    const jobs::JobMeta meta = fixture_.load(id);
    ASSERT_EQ(meta.runs.size(), 1u);
    EXPECT_EQ(meta.runs[0].source, "pdf");
}

// Scans decoded side by side on four workers: blank pages between the others
// take no number, and a scan whose data ends early is drawn instead (on the
// worker that found it) and no longer counts as the low-resolution scan it was.
TEST_F(ImportSession, NumbersAndCountsPdfPagesDecodedSideBySide) {
    const test::Sheet low_sheet = test::make_sheet("kavrin-20", 31);
    const std::string low_jpeg = test::to_jpeg(low_sheet.page.image);
    const auto low_scan = [&](std::string jpeg) {
        return test::scan_pdf_page(jpeg, low_sheet.page.image.width, low_sheet.page.image.height, 100);
    };
    const std::string cut = low_jpeg.substr(0, low_jpeg.size() * 6 / 10);
    pdf::test::TempDir files;
    const std::string path = files.write("karisik.pdf", pdf::test::pdf_with_pages({
        sheet_pdf_page("kavrin-40", 32), blank_pdf_page(), low_scan(cut), blank_pdf_page(), blank_pdf_page(),
        sheet_pdf_page("optik-129", 33), low_scan(low_jpeg), blank_pdf_page()})).string();
    const std::string id =
        reply_id(fixture_.import({{path}, std::nullopt, std::nullopt, std::nullopt}, kFourWorkers));

    EXPECT_EQ(last_finished(), finished(id, 4, "null", R"(["4 boş sayfa atlandı"])",
                                        "[" + json_string("1" + std::string(kLowResolutionWarning)) + "]"));
    EXPECT_EQ(record(id, 1).result.form, "kavrin-40");
    // Drawn at 300 dpi and encoded anew, not the cut bytes.
    EXPECT_NE(test::read_file(fixture_.job_folder(id) / "sayfa-002.jpg"), cut);
    EXPECT_EQ(record(id, 3).result.form, "optik-129");
    EXPECT_EQ(test::read_file(fixture_.job_folder(id) / "sayfa-004.jpg"), low_jpeg);
    EXPECT_EQ(record(id, 4).result.form, "kavrin-20");
    EXPECT_FALSE(fs::exists(fixture_.job_folder(id) / "sayfa-005.jpg"));
    std::vector<std::string> pages;
    for (const auto& event : fixture_.app->events_named("scan-page")) pages.push_back(test::member(event.payload, "page"));
    EXPECT_EQ(pages, (std::vector<std::string>{"1", "2", "3", "4"}));
}

// A PDF that cannot be opened between two images gives one warning; a page
// that cannot be converted gives its own, and the other pages come in.
TEST_F(ImportSession, WarnsOfPdfFilesAndPagesItCannotTake) {
    pdf::test::TempDir files;
    const std::string image = fixture_.file("a.jpg", sheet_jpeg("kavrin-20", 7));
    const std::string broken = files.write("bozuk.pdf", "%PDF-1.7 bu bir PDF değil").string();
    const std::string partly = files.write("kismen.pdf", pdf::test::pdf_with_pages({
        sheet_pdf_page("kavrin-40", 8), vector_pdf_page(), blank_pdf_page(), unrenderable_pdf_page(),
        sheet_pdf_page("optik-129", 9)})).string();
    const std::string id =
        reply_id(fixture_.import({{image, broken, image, partly}, std::nullopt, std::nullopt, std::nullopt}));

    const std::string finished_json = last_finished();
    EXPECT_EQ(test::member(finished_json, "pages"), "5");
    EXPECT_EQ(test::member(finished_json, "notes"), R"(["1 boş sayfa atlandı"])");
    auto warnings = json::parse(test::member(finished_json, "warnings"));
    ASSERT_TRUE(warnings);
    ASSERT_EQ(warnings->items.size(), 2u) << finished_json;
    EXPECT_TRUE(warnings->items[0].text.starts_with("bozuk.pdf açılamadı (bozuk ya da parola korumalı PDF): "))
        << warnings->items[0].text;
    EXPECT_TRUE(warnings->items[1].text.starts_with("kismen.pdf, 4. sayfa okunamadı: ")) << warnings->items[1].text;
    EXPECT_EQ(record(id, 1).result.form, "kavrin-20");
    EXPECT_EQ(record(id, 2).result.form, "kavrin-20");
    EXPECT_EQ(record(id, 3).result.form, "kavrin-40");
    EXPECT_TRUE(record(id, 4).result.error.value_or("").starts_with("Tanınmayan form: "));
    EXPECT_EQ(record(id, 5).result.form, "optik-129");
}

// Cancelling in the pages of a PDF file: the pages stored stay, the file's
// warnings and counts go.
TEST_F(ImportSession, DropsTheWarningsOfAPdfFileCancelledInItsPages) {
    pdf::test::TempDir files;
    const std::string path = files.write("uzun.pdf", pdf::test::pdf_with_pages({
        unrenderable_pdf_page(), blank_pdf_page(), sheet_pdf_page("kavrin-20", 10), bilevel_pdf_page(),
        sheet_pdf_page("kavrin-40", 11)})).string();
    int pages_seen = 0;
    fixture_.app->on_emit = [&](const test::Event& event) {
        if (event.name == "scan-page" && ++pages_seen == 2) cancel_scan(*fixture_.state_->cancel);
    };
    const std::string id =
        reply_id(fixture_.import({{path, path}, std::nullopt, std::nullopt, std::nullopt}, kTwoWorkers));
    const std::size_t stored = fixture_.load(id).pages.size();
    // Three pages a copy; the second copy's pages are never all stored.
    EXPECT_GE(stored, 2u);
    EXPECT_LT(stored, 6u);
    const std::string warnings = stored >= 3 ? R"(["uzun.pdf, 1. sayfa okunamadı: sayfanın genişliği ya da yüksekliği sıfır"])" : "[]";
    // The first copy was taken whole once its three pages were stored.
    const std::string note = stored >= 3 ? R"(["1/2 dosya alındı; alınmayanlar: uzun.pdf"])"
                                         : R"(["0/2 dosya alındı; alınmayanlar: uzun.pdf, uzun.pdf"])";
    EXPECT_EQ(last_finished(), finished(id, static_cast<int>(stored), "\"İçe aktarma iptal edildi.\"", note, warnings));
}

// Black-and-white pages and embedded scans below 150 dpi are counted over
// the files; rendered pages never count as low resolution.
TEST_F(ImportSession, WarnsOfBlackAndWhiteAndLowResolutionPages) {
    // 827 pixels over the A4 width are 100 dpi; 1200 over 576 points are exactly 150.
    const pdf::test::TestPage low = pdf::test::scan_page(pdf::test::white_jpeg(827, 1170, 300), 827, 1170);
    pdf::test::TestPage exact = pdf::test::scan_page(pdf::test::white_jpeg(1200, 1700, 300), 1200, 1700);
    exact.entries = "/MediaBox [0 0 576 816]";
    pdf::test::TempDir files;
    const std::string first = files.write("a.pdf", pdf::test::pdf_with_pages({low, exact, vector_pdf_page()})).string();
    const std::string second = files.write("b.pdf", pdf::test::pdf_with_pages({bilevel_pdf_page(), low, low})).string();
    const std::string id = reply_id(fixture_.import({{first, second}, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(last_finished(),
              finished(id, 6, "null", "[]", "[" + json_string("1" + std::string(kBilevelWarning)) + "," +
                                                json_string("3" + std::string(kLowResolutionWarning)) + "]"));
}

// The run source: "pdf" when any path names a PDF file by its extension.
TEST_F(ImportSession, RecordsTheRunSourceByTheFileNames) {
    pdf::test::TempDir files;
    const std::string pdf_path =
        files.write("a.PDF", pdf::test::pdf_with_pages({sheet_pdf_page("kavrin-20", 12)})).string();
    const std::string image = fixture_.file("b.jpg", sheet_jpeg("kavrin-20", 13));
    const std::string dot_pdf = fixture_.file(".pdf", sheet_jpeg("kavrin-20", 14));
    const std::string id_pdf = reply_id(fixture_.import({{pdf_path, image}, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(fixture_.load(id_pdf).runs.at(0).source, "pdf");
    const std::string id_dot = reply_id(fixture_.import({{dot_pdf}, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(fixture_.load(id_dot).runs.at(0).source, "import");
    EXPECT_EQ(record(id_dot, 1).result.form, "kavrin-20") << ".pdf is read as an image file";
}

// A PDF without pages gives nothing and says nothing.
TEST_F(ImportSession, ImportsNothingFromAPdfWithoutPages) {
    pdf::test::TempDir files;
    const std::string empty = files.write("bos.pdf", pdf::test::pdf_with_pages({})).string();
    const std::string image = fixture_.file("a.jpg", sheet_jpeg("kavrin-20", 15));
    const std::string id = reply_id(fixture_.import({{empty, image}, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(last_finished(), finished(id, 1, "null"));
}

}  // namespace
}  // namespace kavrin::sessions
