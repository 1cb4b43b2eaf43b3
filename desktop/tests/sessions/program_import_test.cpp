// Import sessions through the real program: `kavrin --headless` on a data
// folder of the test's, called over its page socket like the page calls it.
// The files on disk, the page records and the events are checked against
// the truth of the synthetic sheets; a cancellation and a killed program
// leave a valid job folder.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "common/image_codec.hpp"
#include "common/json_write.hpp"
#include "jobs/job_files.hpp"
#include "jobs/job_meta.hpp"
#include "jobs/job_store.hpp"
#include "jobs/page_record.hpp"
#include "omr/timing_marks.hpp"
#include "program_job_test.hpp"
#include "sheet_files.hpp"

namespace kavrin::sessions {
namespace {

namespace fs = std::filesystem;
using kavrin::test::CallReply;
using kavrin::test::json_string;
using kavrin::test::member_of;
using kavrin::test::paths_json;
using kavrin::test::RunningProgram;
using kavrin::test::unquoted;

std::span<const std::uint8_t> byte_span(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

class ProgramImport : public kavrin::test::ProgramJobTest {
protected:
    // Everything the job lists is whole: its metadata, every listed page's
    // record, image and review image.
    void expect_job_whole(const std::string& id) const {
        const jobs::JobMeta job = meta(id);
        for (const auto& [number, brief] : job.pages) {
            SCOPED_TRACE("page " + std::to_string(number));
            const jobs::StoredPage page = record(id, number);
            EXPECT_EQ(page.result.page, number);
            EXPECT_EQ(brief, jobs::brief_of(page.result));
            // A page image that the reading could open still decodes.
            if (!page.result.error.value_or("").starts_with("Görüntü açılamadı: ")) {
                EXPECT_TRUE(decode_image(byte_span(test::read_file(page.result.image))));
            }
            if (page.result.control) {
                EXPECT_TRUE(decode_image(byte_span(test::read_file(*page.result.control))));
            }
        }
        // Every page record on disk reads, listed or not yet.
        for (const auto& entry : fs::directory_iterator(job_folder(id))) {
            const std::string name = entry.path().filename();
            if (name.starts_with("sayfa-") && name.ends_with(".json")) {
                EXPECT_TRUE(jobs::StoredPage::from_json(test::read_file(entry.path()))) << name;
            }
        }
    }
};

// JPEG, PNG (fed upside down) and PDF files (embedded scans, a drawn page, a
// blank page) with a truncated image and a broken PDF among them.
TEST_F(ProgramImport, ImportsImagesAndPdfPagesAndAnnouncesEachPage) {
    const test::Sheet jpeg_sheet = test::make_sheet("kavrin-40", 201);
    const test::Sheet png_sheet = test::make_sheet("optik-129", 202, 200, true);
    const test::Sheet pdf_sheet_1 = test::make_sheet("ynt-lgs-01", 203);
    const test::Sheet pdf_sheet_2 = test::make_sheet("3d-tyt", 204, 300);
    const std::string jpeg = test::to_jpeg(jpeg_sheet.page.image);
    const std::string png = test::to_png(png_sheet.page.image);
    const std::string embedded_1 = test::to_jpeg(pdf_sheet_1.page.image);
    const std::string embedded_2 = test::to_jpeg(pdf_sheet_2.page.image);
    pdf::test::TestPage drawn;
    drawn.content = "0 0 0 rg 100 300 300 200 re f";
    const std::string pdf = pdf::test::pdf_with_pages({
        test::scan_pdf_page(embedded_1, pdf_sheet_1.page.image.width, pdf_sheet_1.page.image.height, 200),
        drawn,
        pdf::test::scan_page(pdf::test::white_jpeg(1654, 2339), 1654, 2339),
        test::scan_pdf_page(embedded_2, pdf_sheet_2.page.image.width, pdf_sheet_2.page.image.height, 300),
    });
    const std::vector<std::string> paths = {
        file("birinci.jpg", jpeg),
        file("ikinci.png", png),
        file("yarim.jpg", jpeg.substr(0, jpeg.size() / 3)),
        file("bozuk.pdf", "%PDF-1.4\nbozuk"),
        file("sinav.pdf", pdf),
    };

    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    const std::string id = start_import(program, paths, R"(,"name":"Deneme Sınavı")");
    const std::optional<std::string> finished = program.wait_event("scan-finished");
    ASSERT_TRUE(finished);

    // The end of the session: six pages, the blank page noted, the truncated
    // image and the broken PDF warned of by their names.
    EXPECT_EQ(member_of(*finished, "session"), json_string(id));
    EXPECT_EQ(member_of(*finished, "pages"), "6");
    EXPECT_EQ(member_of(*finished, "error"), "null");
    EXPECT_EQ(member_of(*finished, "notes"), R"(["1 boş sayfa atlandı"])");
    const auto warnings = json::parse(member_of(*finished, "warnings"));
    ASSERT_TRUE(warnings);
    ASSERT_EQ(warnings->items.size(), 2u);
    EXPECT_EQ(warnings->items[0].text, "yarim.jpg okunamadı: JPEG görüntüsü bozuk ya da eksik (Premature end of JPEG file)");
    EXPECT_TRUE(warnings->items[1].text.starts_with("bozuk.pdf açılamadı (bozuk ya da parola korumalı PDF): "))
        << warnings->items[1].text;
    // The drawn page was rendered in the helper: the program never loaded poppler.
    EXPECT_EQ(kavrin::test::mapped_libraries_named(program.pid(), {"libsane", "libpoppler"}), std::vector<std::string>{});

    // Every page was announced with exactly its stored record, in order.
    const std::vector<std::string> announced = scan_pages(program);
    ASSERT_EQ(announced.size(), 6u);
    for (std::uint64_t page = 1; page <= 6; ++page) {
        const jobs::StoredPage stored = record(id, page);
        EXPECT_TRUE(stored.edited.empty());
        EXPECT_EQ(announced[page - 1], stored.result.to_json()) << page;
        EXPECT_EQ(stored.result.session, id);
        EXPECT_EQ(stored.result.image, (job_folder(id) / jobs::page_image_name(page)).string());
    }

    // The sheets read against their truth without a misread.
    const std::pair<std::uint64_t, const test::Sheet*> sheets[] = {
        {1, &jpeg_sheet}, {2, &png_sheet}, {4, &pdf_sheet_1}, {6, &pdf_sheet_2}};
    for (const auto& [page, sheet] : sheets) {
        SCOPED_TRACE("page " + std::to_string(page));
        const jobs::StoredPage stored = record(id, page);
        EXPECT_EQ(stored.result.form, sheet->form_id);
        EXPECT_TRUE(stored.result.form_confident);
        ASSERT_TRUE(stored.result.sheet) << stored.result.error.value_or("");
        const kit::ReadCheck check = kit::check_read(sheet->truth, *stored.result.sheet);
        EXPECT_EQ(check.misreads, 0u);
        EXPECT_EQ(check.mismatches, 0u);
        EXPECT_EQ(stored.result.control, (job_folder(id) / jobs::control_image_name(page)).string());
        EXPECT_TRUE(decode_image(byte_span(test::read_file(*stored.result.control))));
    }

    // The files: bytes as they came, but the upside-down page turned and
    // written back as JPEG.
    EXPECT_EQ(test::read_file(job_folder(id) / "sayfa-001.jpg"), jpeg);
    const std::string turned = test::read_file(job_folder(id) / "sayfa-002.jpg");
    EXPECT_EQ(sniff_image_format(byte_span(turned)), ImageFormat::Jpeg);
    EXPECT_TRUE(omr::detect_timing_marks(decode_image(byte_span(turned)).value().view()));
    EXPECT_EQ(test::read_file(job_folder(id) / "sayfa-003.jpg"), jpeg.substr(0, jpeg.size() / 3));
    EXPECT_TRUE(record(id, 3).result.error.value_or("").starts_with("Görüntü açılamadı: "));
    EXPECT_EQ(test::read_file(job_folder(id) / "sayfa-004.jpg"), embedded_1);
    EXPECT_TRUE(record(id, 5).result.error.value_or("").starts_with("Tanınmayan form: zamanlama işareti bulunamadı"));
    EXPECT_EQ(test::read_file(job_folder(id) / "sayfa-006.jpg"), embedded_2);
    EXPECT_FALSE(fs::exists(job_folder(id) / "sayfa-007.jpg"));

    const jobs::JobMeta job = meta(id);
    EXPECT_EQ(job.name, "Deneme Sınavı");
    ASSERT_EQ(job.runs.size(), 1u);
    EXPECT_EQ(job.runs[0].source, "pdf");
    EXPECT_EQ(job.runs[0].scanner, std::nullopt);
    EXPECT_EQ(job.runs[0].pages, 6u);
    EXPECT_EQ(job.pages.size(), 6u);
    expect_job_whole(id);

    // The job opens, and a page read again goes through the same reading.
    const CallReply opened = program.call("open_job", R"({"id":)" + json_string(id) + "}");
    ASSERT_TRUE(opened.ok) << opened.value;
    EXPECT_EQ(member_of(member_of(opened.value, "job"), "pages"), "6");
    const CallReply reread = program.call(
        "reread_page", R"({"session":)" + json_string(id) + R"(,"page":1,"image":)" +
                           json_string(record(id, 1).result.image) + R"(,"form":"kavrin-40"})");
    ASSERT_TRUE(reread.ok) << reread.value;
    EXPECT_EQ(reread.value, record(id, 1).result.to_json());
    EXPECT_EQ(member_of(reread.value, "form"), "\"kavrin-40\"");
}

// A cancellation stops the import after the page in hand; a second start
// meanwhile is refused; the next import runs.
TEST_F(ProgramImport, CancelsAnImportInTheMiddle) {
    constexpr int kFiles = 40;
    const std::string jpeg = test::to_jpeg(test::make_sheet("kavrin-20", 205).page.image);
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) paths.push_back(file("s" + std::to_string(i) + ".jpg", jpeg));

    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    const std::string id = start_import(program, paths);
    const CallReply second = program.call("import_images", R"({"paths":)" + paths_json({paths[0]}) + "}");
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.value, "Zaten süren bir tarama var.");
    ASSERT_TRUE(program.wait_event("scan-page"));
    const CallReply cancelled = program.call("cancel_scan", "{}");
    EXPECT_TRUE(cancelled.ok);
    EXPECT_EQ(cancelled.value, "null");
    const std::optional<std::string> finished = program.wait_event("scan-finished");
    ASSERT_TRUE(finished);

    EXPECT_EQ(member_of(*finished, "error"), json_string("İçe aktarma iptal edildi."));
    const std::size_t announced = scan_pages(program).size();
    EXPECT_GE(announced, 1u);
    EXPECT_LT(announced, static_cast<std::size_t>(kFiles));
    EXPECT_EQ(member_of(*finished, "pages"), std::to_string(announced));
    const jobs::JobMeta job = meta(id);
    EXPECT_EQ(job.pages.size(), announced);
    ASSERT_EQ(job.runs.size(), 1u);
    EXPECT_EQ(job.runs[0].pages, announced);
    EXPECT_FALSE(fs::exists(job_folder(id) / jobs::page_image_name(announced + 1)));
    expect_job_whole(id);

    // Continuing the job: the flag is clear again, the page numbered after the last.
    start_import(program, {paths[0]}, R"(,"append":)" + json_string(id));
    const std::optional<std::string> again = program.wait_event("scan-finished");
    ASSERT_TRUE(again);
    EXPECT_EQ(member_of(*again, "error"), "null");
    EXPECT_EQ(record(id, announced + 1).result.form, "kavrin-20");
}

// Killing the program in the middle of an import leaves every stored page
// whole; the next start lists the job with what it stored.
TEST_F(ProgramImport, LeavesTheJobWholeWhenKilledInTheMiddle) {
    constexpr int kFiles = 30;
    const std::string jpeg = test::to_jpeg(test::make_sheet("kavrin-160", 206, 300).page.image);
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) paths.push_back(file("s" + std::to_string(i) + ".jpg", jpeg));

    std::string id;
    {
        RunningProgram program(home(), data());
        ASSERT_TRUE(program.started());
        id = start_import(program, paths);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(program.wait_event("scan-page"));
        program.kill(SIGKILL);
        EXPECT_EQ(program.wait_exit(), 128 + SIGKILL);
    }
    const jobs::JobMeta job = meta(id);
    EXPECT_GE(job.pages.size(), 3u);
    EXPECT_LT(job.pages.size(), static_cast<std::size_t>(kFiles));
    expect_job_whole(id);

    RunningProgram again(home(), data());
    ASSERT_TRUE(again.started());
    const CallReply listed = again.call("list_jobs", "{}");
    ASSERT_TRUE(listed.ok) << listed.value;
    auto jobs_list = json::parse(listed.value);
    ASSERT_TRUE(jobs_list);
    ASSERT_EQ(jobs_list->items.size(), 1u) << listed.value;
    std::string pages;
    json::write_value(pages, *jobs_list->items[0].find("pages"));
    EXPECT_EQ(pages, std::to_string(meta(id).pages.size()));
    const CallReply opened = again.call("open_job", R"({"id":)" + json_string(id) + "}");
    EXPECT_TRUE(opened.ok) << opened.value;
}

// An import of no file is refused and creates no job. (Scan sessions have
// their own program tests.)
TEST_F(ProgramImport, RefusesAnImportOfNoFile) {
    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    const CallReply empty = program.call("import_images", R"({"paths":[]})");
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.value, "Dosya seçilmedi.");
    EXPECT_FALSE(fs::exists(data() / "taramalar")) << "no job is created";
}

// A correction saved while a page of its job is read again waits for that
// reading, but off the main executor: other commands answer meanwhile.
TEST_F(ProgramImport, CommandsAnswerWhileACorrectionWaitsForAPageReadAgain) {
    // A 600-dpi page takes about a second to read again.
    constexpr int kSlowDpi = 600;
    const std::string jpeg = test::to_jpeg(test::make_sheet("kavrin-20", 301, kSlowDpi).page.image);
    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    const std::string id = start_import(program, {file("yavas.jpg", jpeg)});
    ASSERT_TRUE(program.wait_event("scan-finished"));
    const jobs::StoredPage page = record(id, 1);
    const std::string reread_args = R"({"session":)" + json_string(id) + R"(,"page":1,"image":)" +
                                    json_string(page.result.image) + R"(,"form":"kavrin-20"})";

    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(program.call("reread_page", reread_args).ok);
    const auto reread_took = std::chrono::steady_clock::now() - started;

    program.send("reread_page", reread_args);
    jobs::StoredPage corrected = page;
    corrected.edited.push_back("cevap:0");
    program.send("save_page", R"({"page":)" + corrected.to_json() + "}");
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(program.call("app_info", "{}").ok);
    const auto answer_took = std::chrono::steady_clock::now() - asked;
    // A generous bound: the answer never waits for the reading the correction waits for.
    EXPECT_LT(answer_took, reread_took / 2)
        << std::chrono::duration_cast<std::chrono::milliseconds>(answer_took).count() << " ms against "
        << std::chrono::duration_cast<std::chrono::milliseconds>(reread_took).count() << " ms";
    std::cout << "app_info answered in "
              << std::chrono::duration_cast<std::chrono::microseconds>(answer_took).count()
              << " µs while a page read again takes "
              << std::chrono::duration_cast<std::chrono::milliseconds>(reread_took).count() << " ms\n";
    // The correction lands after the reading, in call order.
    for (int attempt = 0; attempt < 500 && record(id, 1) != corrected; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(record(id, 1), corrected);
}

}  // namespace
}  // namespace kavrin::sessions
