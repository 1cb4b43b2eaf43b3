// Reading a stored page image again, in memory, and its files written by
// the job store as the re-reading and the recovery do: decoding by content,
// the 180-degree turn with the page file written back, the form given or
// identified, the review image, and every failure told in the result.

#include "sessions/page_reading.hpp"

#include "jobs/job_store.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/image_codec.hpp"
#include "omr/alignment.hpp"
#include "omr/read_fields.hpp"
#include "omr/timing_marks.hpp"
#include "sheet_files.hpp"

namespace kavrin::sessions {
namespace {

namespace fs = std::filesystem;
using test::Sheet;

std::span<const std::uint8_t> byte_span(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

void expect_no_misread(const Sheet& sheet, const jobs::PageResult& result) {
    ASSERT_TRUE(result.sheet.has_value()) << result.error.value_or("");
    const kit::ReadCheck check = kit::check_read(sheet.truth, *result.sheet);
    EXPECT_EQ(check.misreads, 0u);
    EXPECT_EQ(check.mismatches, 0u);
    EXPECT_GT(check.cells, 0u);
    for (const auto& note : check.notes) ADD_FAILURE() << sheet.form_id << ": " << note;
}

bool starts_with(const std::optional<std::string>& text, std::string_view prefix) {
    return text && text->starts_with(prefix);
}

class PageReadingTest : public ::testing::Test {
protected:
    fs::path write_page(const std::string& name, std::string_view bytes) {
        const fs::path path = dir_.path() / name;
        test::write_file(path, bytes);
        return path;
    }
    fs::path control(std::uint64_t page) const {
        return dir_.path() / ("sayfa-" + std::string(page < 10 ? "00" : "0") + std::to_string(page) + "-kontrol.jpg");
    }

    // The page read again as the re-reading and the recovery take it: read
    // in memory, then its files written by the job store.
    jobs::PageResult read_again(const forms::FormRegistryHandle& forms, const std::optional<std::string>& form,
                                const fs::path& image, const std::string& id, std::uint64_t page) {
        jobs::PageInMemory read = read_stored_page(forms, form, image, id, page);
        store_.write_reread_images(read);
        return read.result;
    }

    test::TempDir dir_;
    forms::FormRegistryHandle forms_ = test::builtin_registry();
    jobs::JobStore store_{dir_.path()};
};

// The reading itself writes nothing: not the turned page, not the review image.
TEST_F(PageReadingTest, ReadsInMemoryOnly) {
    const Sheet sheet = test::make_sheet("optik-129", 59, 200, true);
    const std::string original = test::to_jpeg(sheet.page.image);
    const fs::path image = write_page("sayfa-001.jpg", original);
    const jobs::PageInMemory read = read_stored_page(forms_, std::nullopt, image, "1", 1);
    expect_no_misread(sheet, read.result);
    EXPECT_TRUE(read.turned_jpeg);
    EXPECT_TRUE(read.review_jpeg);
    EXPECT_EQ(read.result.control, std::nullopt);
    EXPECT_EQ(test::read_file(image), original);
    EXPECT_EQ(kavrin::test::file_names(dir_.path()), (std::vector<std::string>{"sayfa-001.jpg"}));
}

// Every built-in form is found among all installed forms and read without a misread.
TEST_F(PageReadingTest, IdentifiesAndReadsEveryBuiltInForm) {
    std::uint64_t page = 1;
    for (const auto& form : test::builtin_forms()) {
        SCOPED_TRACE(form->id);
        const Sheet sheet = test::make_sheet(form->id, 40 + page);
        const std::string jpeg = test::to_jpeg(sheet.page.image);
        const fs::path image = write_page("sayfa-00" + std::to_string(page) + ".jpg", jpeg);
        const jobs::PageResult result = read_again(forms_, std::nullopt, image, "123", page);
        EXPECT_EQ(result.session, "123");
        EXPECT_EQ(result.page, page);
        EXPECT_EQ(result.image, image.string());
        EXPECT_EQ(result.form, form->id);
        EXPECT_TRUE(result.form_confident);
        EXPECT_EQ(result.error, std::nullopt);
        EXPECT_EQ(result.control, control(page).string());
        expect_no_misread(sheet, result);
        EXPECT_EQ(test::read_file(image), jpeg) << "an upright page is never rewritten";
        ++page;
    }
}

// The review image is the page with its rings: a JPEG of the page's size.
TEST_F(PageReadingTest, WritesTheReviewImageOfThePageNumberGiven) {
    const Sheet sheet = test::make_sheet("kavrin-40", 5);
    // The page number, not the file name, names the review image.
    const fs::path image = write_page("sayfa-001.jpg", test::to_jpeg(sheet.page.image));
    const jobs::PageResult result = read_again(forms_, std::nullopt, image, "9", 7);
    ASSERT_EQ(result.control, control(7).string());
    const std::string review = test::read_file(control(7));
    Result<RgbImage> decoded = decode_image(byte_span(review));
    ASSERT_TRUE(decoded) << decoded.error().full();
    EXPECT_EQ(decoded->width, sheet.page.image.width);
    EXPECT_EQ(decoded->height, sheet.page.image.height);
    EXPECT_FALSE(fs::exists(control(1)));
}

// A sheet fed upside down: turned, written back as a JPEG, read upright.
TEST_F(PageReadingTest, TurnsAnUpsideDownSheetAndWritesItBack) {
    struct Case {
        const char* name;
        bool png;
    };
    const Case cases[] = {{"sayfa-001.jpg", false}, {"sayfa-002.JPG", true}, {"taranan.jpeg", false}};
    std::uint64_t page = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sheet sheet = test::make_sheet("optik-129", 60 + page, 200, true);
        const std::string original = c.png ? test::to_png(sheet.page.image) : test::to_jpeg(sheet.page.image);
        const fs::path image = write_page(c.name, original);
        const jobs::PageResult result = read_again(forms_, std::nullopt, image, "1", page);
        EXPECT_EQ(result.form, "optik-129");
        expect_no_misread(sheet, result);

        const std::string rewritten = test::read_file(image);
        EXPECT_NE(rewritten, original);
        EXPECT_EQ(sniff_image_format(byte_span(rewritten)), ImageFormat::Jpeg);
        Result<RgbImage> upright = decode_image(byte_span(rewritten));
        ASSERT_TRUE(upright);
        EXPECT_TRUE(omr::detect_timing_marks(upright->view())) << "the file now holds the upright page";
        ++page;
    }
}

// Only a JPEG name is written back; the read follows the turned page all the same.
TEST_F(PageReadingTest, LeavesATurnedPageThatCannotBeWrittenBackAndReadsItTurned) {
    const Sheet sheet = test::make_sheet("kavrin-160", 70, 200, true);
    const std::string png = test::to_png(sheet.page.image);
    const fs::path image = write_page("sayfa-001.png", png);
    const jobs::PageResult result = read_again(forms_, std::nullopt, image, "1", 1);
    EXPECT_EQ(result.form, "kavrin-160");
    expect_no_misread(sheet, result);
    EXPECT_EQ(test::read_file(image), png);
}

// A PNG stored under the .jpg name of the pipeline reads like a JPEG page.
TEST_F(PageReadingTest, DecodesByContentNotByName) {
    const Sheet sheet = test::make_sheet("3d-tyt", 80);
    const std::string png = test::to_png(sheet.page.image);
    const fs::path image = write_page("sayfa-001.jpg", png);
    const jobs::PageResult result = read_again(forms_, std::nullopt, image, "1", 1);
    EXPECT_EQ(result.form, "3d-tyt");
    expect_no_misread(sheet, result);
    EXPECT_EQ(test::read_file(image), png);
}

// Images that cannot be opened: empty, cut short, not an image, hostile
// sizes, a path that names no readable file.
TEST_F(PageReadingTest, AnswersAPageThatCannotBeOpened) {
    const std::string jpeg = test::to_jpeg(test::make_sheet("kavrin-20", 1).page.image);
    // A PNG header that declares 100000 x 100000 pixels.
    std::string huge_png = test::to_png(RgbImage(4, 4));
    for (int i : {16, 20}) {
        huge_png[i] = 0;
        huge_png[i + 1] = '\x01';
        huge_png[i + 2] = '\x86';
        huge_png[i + 3] = '\xa0';
    }
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"truncated", jpeg.substr(0, jpeg.size() / 2)},
        {"text", "Bu bir resim değil.\n"},
        {"pdf", "%PDF-1.7\n"},
        {"huge png", huge_png},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path image = write_page("sayfa-001.jpg", c.bytes);
        const jobs::PageResult result = read_again(forms_, std::nullopt, image, "1", 1);
        EXPECT_TRUE(starts_with(result.error, kImageNotOpened)) << result.error.value_or("");
        EXPECT_GT(result.error.value_or("").size(), kImageNotOpened.size());
        EXPECT_EQ(result.form, std::nullopt);
        EXPECT_TRUE(result.form_confident);
        EXPECT_EQ(result.sheet, std::nullopt);
        EXPECT_EQ(result.control, std::nullopt);
        EXPECT_FALSE(fs::exists(control(1)));
        EXPECT_EQ(test::read_file(image), c.bytes);
    }

    fs::create_directory(dir_.path() / "klasor.jpg");
    ASSERT_EQ(::mkfifo((dir_.path() / "boru.jpg").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string error;
    } paths[] = {
        {"yok.jpg", "Görüntü açılamadı: dosya ya da klasör yok"},
        {"klasor.jpg", "Görüntü açılamadı: bir klasör"},
        {"boru.jpg", "Görüntü açılamadı: düzenli bir dosya değil"},
    };
    for (const auto& p : paths) {
        const jobs::PageResult result = read_again(forms_, std::nullopt, dir_.path() / p.name, "1", 1);
        EXPECT_EQ(result.error, p.error);
        EXPECT_TRUE(result.form_confident);
    }
}

// A page without a timing column either way: the detection's message, the
// file left as it was. A page of almost only paper is said to be blank; one
// with print on it is a form not found.
TEST_F(PageReadingTest, AnswersAPageWithoutTimingMarks) {
    RgbImage white(1654, 2339);
    const jobs::PageResult blank = read_again(forms_, std::nullopt, write_page("sayfa-002.jpg", test::to_jpeg(white)), "1", 2);
    ASSERT_TRUE(blank.error);
    EXPECT_TRUE(blank.error->starts_with("Boş sayfa: zamanlama işareti bulunamadı (")) << *blank.error;
    for (std::uint32_t y = 1000; y < 1100; ++y)
        for (std::uint32_t x = 600; x < 1000; ++x) std::fill_n(white.at(x, y), 3, 0);
    const std::string jpeg = test::to_jpeg(white);
    const fs::path image = write_page("sayfa-001.jpg", jpeg);
    const jobs::PageResult result = read_again(forms_, std::nullopt, image, "1", 1);
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(result.error->starts_with("Tanınmayan form: zamanlama işareti bulunamadı (")) << *result.error;
    EXPECT_TRUE(result.error->ends_with(" aday)")) << *result.error;
    EXPECT_EQ(result.form, std::nullopt);
    EXPECT_TRUE(result.form_confident);
    EXPECT_EQ(result.control, std::nullopt);
    EXPECT_EQ(test::read_file(image), jpeg);
}

// The form given is used without identification; one that is not installed
// counts as none.
TEST_F(PageReadingTest, UsesTheFormGivenOrIdentifiesWhenItIsNotInstalled) {
    const Sheet sheet = test::make_sheet("ynt-lgs-01", 90);
    const fs::path image = write_page("sayfa-001.jpg", test::to_jpeg(sheet.page.image));
    for (const std::optional<std::string>& form : {std::optional<std::string>("ynt-lgs-01"),
                                                   std::optional<std::string>("kurulu-olmayan"),
                                                   std::optional<std::string>()}) {
        SCOPED_TRACE(form.value_or("(none)"));
        const jobs::PageResult result = read_again(forms_, form, image, "1", 1);
        EXPECT_EQ(result.form, "ynt-lgs-01");
        EXPECT_TRUE(result.form_confident);
        expect_no_misread(sheet, result);
    }
}

// Two installed forms that fit equally well: the first is read, and the page
// says that the choice is not sure.
TEST_F(PageReadingTest, ReadsWithTheBestFormWhenTheChoiceIsNotConfident) {
    std::vector<omr::FormPackage> packages;
    packages.push_back(test::builtin_form("aydin-tornel"));
    packages.push_back(test::builtin_form("aydin-tornel"));
    packages.back().id = "aydin-tornel-kopya";
    auto twins = std::make_shared<forms::FormRegistry>("/nonexistent", std::move(packages));
    const Sheet sheet = test::make_sheet("aydin-tornel", 91);
    const fs::path image = write_page("sayfa-001.jpg", test::to_jpeg(sheet.page.image));
    const jobs::PageResult result = read_again(twins, std::nullopt, image, "1", 1);
    EXPECT_EQ(result.form, "aydin-tornel");
    EXPECT_FALSE(result.form_confident);
    expect_no_misread(sheet, result);
    // The form given is sure by definition.
    EXPECT_TRUE(read_stored_page(twins, std::string("aydin-tornel-kopya"), image, "1", 1).result.form_confident);
}

// A review image that cannot be written leaves `control` empty; the page is read.
TEST_F(PageReadingTest, ReadsThePageWhenTheReviewImageCannotBeWritten) {
    const Sheet sheet = test::make_sheet("optik-840", 92);
    const fs::path image = write_page("sayfa-001.jpg", test::to_jpeg(sheet.page.image));
    fs::create_directory(control(1));
    const jobs::PageResult result = read_again(forms_, std::nullopt, image, "1", 1);
    EXPECT_EQ(result.control, std::nullopt);
    EXPECT_EQ(result.error, std::nullopt);
    expect_no_misread(sheet, result);
}

// A form that is decided but cannot read the page's fields: the form's id
// and the reader's message, no read result and no review image.
TEST_F(PageReadingTest, AnswersAPageWhoseFieldsCannotBeRead) {
    // A package whose last answer has lost its bubbles, which the reader refuses.
    omr::FormPackage broken = test::builtin_form("kavrin-20");
    broken.id = "kavrin-20-bozuk";
    omr::Field& answers = broken.template_.fields.back();
    const std::uint64_t last_cell = omr::cell_count(answers) - 1;
    std::erase_if(answers.bubbles, [&](const omr::Bubble& b) { return omr::cell_of(answers, b) == last_cell; });
    auto registry = std::make_shared<forms::FormRegistry>("/nonexistent", std::vector<omr::FormPackage>{broken});

    const Sheet sheet = test::make_sheet("kavrin-20", 93);
    const std::string jpeg = test::to_jpeg(sheet.page.image);
    const fs::path image = write_page("sayfa-001.jpg", jpeg);
    const RgbImage decoded = decode_image(byte_span(jpeg)).value();
    const std::string refusal = omr::read_fields(omr::prepare_scan(decoded.view()).value(), broken.template_)
                                    .error()
                                    .message();
    for (const std::optional<std::string>& form : {std::optional<std::string>("kavrin-20-bozuk"),
                                                   std::optional<std::string>()}) {
        const jobs::PageResult result = read_again(registry, form, image, "1", 1);
        EXPECT_EQ(result.error, std::string(kFormNotRead) + refusal);
        EXPECT_EQ(result.form, "kavrin-20-bozuk");
        EXPECT_EQ(result.sheet, std::nullopt);
        EXPECT_EQ(result.control, std::nullopt);
        EXPECT_FALSE(fs::exists(control(1)));
    }
}

}  // namespace
}  // namespace kavrin::sessions
