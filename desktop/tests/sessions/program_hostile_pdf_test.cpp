// Hostile and misleading PDF files through the real program, by import and
// by the template tool: the program stays up and answers, each file ends
// with its Turkish message or its right pages, a cancel or a quit while a
// helper takes a file apart ends at once, and neither qpdf nor poppler is
// ever loaded into the program.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <thread>

#include "common/image_codec.hpp"
#include "jobs/job_files.hpp"
#include "program_job_test.hpp"
#include "test_pdf.hpp"

namespace kavrin::sessions {
namespace {

using kavrin::test::CallReply;
using kavrin::test::json_string;
using kavrin::test::member_of;
using kavrin::test::RunningProgram;
using Clock = std::chrono::steady_clock;

// "Within a second" on an idle machine; the bound leaves room for a loaded
// one and stays far below the minute the files below take to read.
constexpr std::chrono::seconds kPromptly{10};
// How long the program's helper may take to appear.
constexpr std::chrono::seconds kHelperAppears{60};
// The helper has worked on the file for a while when the cancel comes.
constexpr std::chrono::milliseconds kWhileReading{500};

// Waits until the program has a helper process at work; false past the limit.
bool helper_at_work(pid_t program) {
    if (!kavrin::test::helper_appears(program, kHelperAppears)) return false;
    std::this_thread::sleep_for(kWhileReading);
    return true;
}

RgbImage decoded_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Result<RgbImage> image = decode_image(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(image.ok()) << path;
    return image ? std::move(image).value() : RgbImage();
}

bool is_white(const RgbImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image.view().at(x, y);
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
}

struct HostileFile {
    std::string name;
    std::function<std::string()> bytes;
    // The import: pages stored, and a text the session's end holds (its
    // error, warnings or notes), empty when it says nothing.
    int pages;
    std::string import_says;
    // The stored page's width: 300 dpi, or as large as can be read again.
    std::uint32_t page_width;
    // The template tool's error: the file's own, or, for a page that was
    // found, that it is no form (the pages below have no timing marks).
    std::string tool_says;
};

class ProgramHostilePdf : public kavrin::test::ProgramJobTest {
protected:
    std::string write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(home());
        const auto path = home() / name;
        kavrin::test::write_file(path, bytes);
        return path.string();
    }
};

TEST_F(ProgramHostilePdf, EveryFileEndsWithItsMessageOrItsPagesAndTheProgramLivesOn) {
    const std::string no_form = "Form çözümlenemedi: ";
    const HostileFile files[] = {
        // Too deep for qpdf's stack: poppler alone reads it.
        {"derin.pdf", [] { return pdf::test::deep_page_tree_pdf(40'000); }, 1, "", 2480, no_form},
        {"capraz-tablosuz.pdf", [] { return pdf::test::no_xref_pdf(200'000); }, 1, "", 2480, no_form},
        // poppler takes the loop's first page (blank) and counts a second that is not there.
        {"dongu.pdf", [] { return pdf::test::page_tree_loop_pdf(); }, 0, "dongu.pdf, 2. sayfa okunamadı: sayfa yok", 0,
         "sayfa yok"},
        {"bomba.pdf", [] { return pdf::test::flate_bomb_pdf(512); }, 0, "1 boş sayfa atlandı", 0,
         "PDF'te dolu sayfa yok"},
        {"maskeli.pdf", [] { return pdf::test::masked_scan_pdf(); }, 1, "", 2480, no_form},
        {"kismen.pdf", [] { return pdf::test::partly_drawn_scan_pdf(); }, 1, "", 2480, no_form},
        {"dev.pdf", [] { return pdf::test::sized_page_pdf(14400, 14400); }, 1,
         "dev.pdf, 1. sayfa çok büyük: en çok 40 milyon piksel okunabildiği için 31 DPI ile çizildi", 6324, no_form},
    };
    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    for (const HostileFile& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = write(f.name, f.bytes());

        const std::string id = start_import(program, {path});
        const std::optional<std::string> finished = program.wait_event("scan-finished");
        ASSERT_TRUE(finished);
        // A file that fails is a warning of the session, which goes on.
        EXPECT_EQ(member_of(*finished, "error"), "null") << *finished;
        EXPECT_EQ(member_of(*finished, "pages"), std::to_string(f.pages)) << *finished;
        if (!f.import_says.empty()) EXPECT_NE(finished->find(f.import_says), std::string::npos) << *finished;
        else EXPECT_EQ(member_of(*finished, "warnings"), "[]") << *finished;
        if (f.pages > 0) {
            // The page as it looks: drawn at 300 dpi (or as large as can be read), white around its content.
            const RgbImage page = decoded_file(job_folder(id) / jobs::page_image_name(1));
            EXPECT_EQ(page.width, f.page_width);
            EXPECT_TRUE(is_white(page, page.width / 10, page.height / 10));
            EXPECT_FALSE(is_white(page, page.width / 2, page.height / 2));
        }

        const CallReply opened = program.call("tpl_open", R"({"path":)" + json_string(path) + "}");
        EXPECT_FALSE(opened.ok);
        EXPECT_NE(opened.value.find(f.tool_says), std::string::npos) << opened.value;
        EXPECT_TRUE(program.call("app_info", "{}").ok);
    }
    EXPECT_EQ(kavrin::test::mapped_libraries_named(program.pid(), {"libqpdf", "libpoppler", "libsane"}),
              std::vector<std::string>{});
}

// A file of three million loose objects without a cross-reference table
// keeps qpdf busy for the better part of a minute.
std::string slow_to_read_pdf() { return pdf::test::no_xref_pdf(3'000'000); }

TEST_F(ProgramHostilePdf, ACancelEndsTheImportOfAFileBeingTakenApartAtOnce) {
    const std::string path = write("yavas.pdf", slow_to_read_pdf());
    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    start_import(program, {path});
    ASSERT_TRUE(helper_at_work(program.pid()));
    const auto cancelled_at = Clock::now();
    EXPECT_TRUE(program.call("cancel_scan", "{}").ok);
    const std::optional<std::string> finished = program.wait_event("scan-finished");
    ASSERT_TRUE(finished);
    const auto took = Clock::now() - cancelled_at;
    std::printf("cancel to end: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LT(took, kPromptly);
    EXPECT_EQ(member_of(*finished, "error"), json_string("İçe aktarma iptal edildi.")) << *finished;
    EXPECT_EQ(kavrin::test::mapped_libraries_named(program.pid(), {"libqpdf", "libpoppler"}),
              std::vector<std::string>{});
}

TEST_F(ProgramHostilePdf, AQuitWhileAFileIsTakenApartEndsTheProgramAtOnce) {
    const std::string path = write("yavas.pdf", slow_to_read_pdf());
    for (const bool by_the_tool : {false, true}) {
        const char* road = by_the_tool ? "template tool" : "import";
        SCOPED_TRACE(road);
        RunningProgram program(home(), data());
        ASSERT_TRUE(program.started());
        std::thread opening;
        if (by_the_tool) {
            opening = std::thread([&program, &path] {
                (void)program.call("tpl_open", R"({"path":)" + json_string(path) + "}");
            });
        } else {
            start_import(program, {path});
        }
        const bool at_work = helper_at_work(program.pid());
        const auto quit_at = Clock::now();
        program.kill(SIGTERM);
        EXPECT_EQ(program.wait_exit(), 0);
        const auto took = Clock::now() - quit_at;
        if (opening.joinable()) opening.join();
        ASSERT_TRUE(at_work);
        std::printf("%s: quit to exit: %lld ms\n", road,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        EXPECT_LT(took, kPromptly);
    }
}

}  // namespace
}  // namespace kavrin::sessions
