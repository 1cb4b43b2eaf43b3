// The template tool's steps in process, on the page of a synthetic blank copy
// of the built-in kavrin-40 sheet at 300 dpi: the analysis and its refusals,
// the build, the package assembly with its checks, the save and the install.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/image_codec.hpp"
#include "forms/form_registry.hpp"
#include "omr/read_fields.hpp"
#include "sheet_files.hpp"
#include "tool/blank_analysis.hpp"
#include "tool/form_package_build.hpp"
#include "tool/page_source.hpp"
#include "tool/template_build.hpp"
#include "tool/tool_files.hpp"
#include "tool/trial_read.hpp"

namespace kavrin::tool {
namespace {

namespace fs = std::filesystem;
using sessions::test::TempDir;

// Drives the form template tool through its steps against a blank kavrin-40 page rendered in the
// test. Before each test the fixture writes that page as a PNG into a fresh temporary folder.
// open_blank analyses it into the fixture's ToolSlot, and build then makes a template from the
// drawn form's own fields; packages are built, saved or installed only after that. The slot
// carries state from one call to the next, so order matters: a new analysis drops the built
// template, and a trial read after it is refused. The tests without the fixture cover form id
// normalisation, PDF detection by extension and stamped file names.
constexpr std::string_view kFormId = "kavrin-40";
constexpr int kBlankDpi = 300;
// Scale from the drawn form's coordinates, taken as 300 dpi by this divisor, to the blank's
// pixels. At kBlankDpi 300 the factor is 1.0 and every field rect is kept as drawn; a blank
// rendered at 150 dpi would halve each edge.
constexpr float kScale = kBlankDpi / 300.0f;

const omr::FormPackage& drawn_form() { return sessions::test::builtin_form(kFormId); }

// The blank copy as a scanner delivers it: no mark on it.
RgbImage blank_page() {
    kit::Degrade degrade;
    degrade.dpi = kBlankDpi;
    auto page = kit::make_page(drawn_form(), kit::SheetFill{}, false, degrade);
    // Throws rather than using ASSERT, because gtest's ASSERT macros only work in functions that
    // return void.
    if (!page) throw std::runtime_error(page.error().full());
    return std::move(page->image);
}

// The definitions of the drawn form's fields, framed on the blank copy.
omr::FormSpec drawn_spec() {
    // The spec's id "taslak" stays the id of the tool's own template, even after a package is
    // built under another id.
    omr::FormSpec definition{"taslak", "Taslak", {}};
    for (const omr::Field& field : drawn_form().template_.fields) {
        omr::FieldSpec f{field.name, field.kind, field.rect, field.rows, field.cols, field.values, field.first_question};
        // All four rect coordinates are scaled alike, so the field keeps its place relative to the
        // page.
        for (float& edge : f.rect) edge *= kScale;
        definition.fields.push_back(std::move(f));
    }
    return definition;
}

omr::Profile drawn_profile() { return drawn_form().profile(); }

// Name "Ad" and version 2 by default; the install test checks that name after a replace.
PackageMeta meta(std::string id, std::uint32_t version = 2) { return {std::move(id), "Ad", "Yayıncı", version}; }

class Tool : public ::testing::Test {
protected:
    void SetUp() override {
        // Static, so the page is rendered and encoded once for the whole test program, while each
        // test still writes its own copy into its own folder.
        static const std::string png = sessions::test::to_png(blank_page());
        blank_file_ = dir_.path() / "bos.png";
        sessions::test::write_file(blank_file_, png);
    }
    fs::path data() const { return dir_.path() / "veri"; }
    void open_blank() {
        // Analysis stores the page in slot_ and drops any template built before.
        auto analysis = analyze_blank(slot_, data(), blank_file_);
        ASSERT_TRUE(analysis) << analysis.error().full();
    }
    void build(const omr::FormSpec& definition) {
        auto built = build_template(slot_, definition);
        ASSERT_TRUE(built) << built.error().full();
        // The streamed message is evaluated only when the expectation fails, so front() is never
        // called on an empty error list.
        EXPECT_TRUE(built->errors.empty()) << built->errors.front().name << ": " << built->errors.front().error;
    }

    TempDir dir_;
    fs::path blank_file_;
    ToolSlot slot_;
};

// A null expectation means the id is refused. Unicode spaces are trimmed and letters are
// lower-cased. The Kelvin sign lower-cases to a plain k and passes, while any result outside
// lower-case ASCII letters, digits, '-' and '_' is refused, including İ and the Angstrom sign,
// whose lower-case forms are not ASCII.
TEST(FormId, IsTrimmedLowerCasedAndChecked) {
    const std::pair<const char*, const char*> cases[] = {
        {" Yayinevi-LGS-1 ", "yayinevi-lgs-1"},
        {"\t Deneme-Form_2\xC2\xA0", "deneme-form_2"},         // tab and no-break space around it
        {"\xE3\x80\x80" "abc" "\xE2\x80\xA8", "abc"},          // ideographic space, line separator
        {"\xE2\x84\xAA" "avrin", "kavrin"},                     // the Kelvin sign is a K
        {"a9-_", "a9-_"},
        {"   ", nullptr},
        {"", nullptr},
        {"a b", nullptr},
        {"a.b", nullptr},
        {"şablon", nullptr},
        {"ılık", nullptr},
        {"\xC4\xB0" "d", nullptr},  // İ lower-cases to i with a combining dot
        {"\xE2\x84\xAB", nullptr},  // the Angstrom sign lower-cases to å
    };
    for (const auto& [given, expected] : cases) {
        const std::optional<std::string> id = normalise_form_id(given);
        if (expected == nullptr) EXPECT_FALSE(id) << given;
        else EXPECT_EQ(id.value_or("<none>"), expected) << given;
    }
}

// Only the last extension counts, in any case. "/a/.pdf" is refused because std::filesystem treats
// ".pdf" as a stem with no extension.
TEST(PageRoad, FollowsTheExtension) {
    const std::pair<const char*, bool> cases[] = {
        {"/a/FORM.PDF", true}, {"form.Pdf", true}, {"form.pdf.jpg", false}, {"/a/.pdf", false}, {"a.pdfx", false},
    };
    for (const auto& [path, pdf] : cases) EXPECT_EQ(names_pdf_page(path), pdf) << path;
}

// Forty writes in a tight loop share millisecond stamps, yet each must get its own name and keep
// its own content. A missing target folder makes the write fail rather than be created.
TEST(ToolFiles, TwoFilesOfOneMillisecondNeverOverwriteEachOther) {
    TempDir dir;
    std::vector<fs::path> written;
    constexpr int kFiles = 40;  // written faster than one a millisecond
    for (int i = 0; i < kFiles; ++i) {
        auto path = write_stamped_file(dir.path(), kBlankPrefix, std::to_string(i));
        ASSERT_TRUE(path) << path.error().full();
        written.push_back(*path);
    }
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(sessions::test::read_file(written[i]), std::to_string(i));
        EXPECT_TRUE(written[i].filename().string().starts_with("bos-"));
    }
    EXPECT_FALSE(write_stamped_file(dir.path() / "yok", kTrialPrefix, "x"));
}

// Each kind of unreadable input is refused with its own message, and after every refusal the
// template built before is still there and still yields a package.
TEST_F(Tool, AnalysisRefusalsLeaveTheStateAsItWas) {
    open_blank();
    build(drawn_spec());
    const fs::path fifo = dir_.path() / "boru.jpg";
    // A named pipe with an image extension, refused because it is not a regular file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path white = dir_.path() / "beyaz.jpg";
    sessions::test::write_file(white, pdf::test::white_jpeg(600, 800));
    const fs::path blank_pdf = dir_.path() / "bos.PDF";
    sessions::test::write_file(blank_pdf, pdf::test::pdf_with_pages({pdf::test::scan_page(pdf::test::white_jpeg(600, 800))}));
    const fs::path not_image = dir_.path() / "metin.png";
    sessions::test::write_file(not_image, "merhaba");

    const std::pair<fs::path, std::string> cases[] = {
        {fifo, "Görüntü açılamadı: düzenli bir dosya değil"},
        {dir_.path(), "Görüntü açılamadı: bir klasör"},
        {dir_.path() / "yok.jpg", "Görüntü açılamadı: dosya ya da klasör yok"},
        {not_image, "Görüntü açılamadı: metin.png: JPEG, PNG ya da BMP görüntüsü değil"},
        {blank_pdf, "PDF açılamadı: PDF'te dolu sayfa yok"},
        {white, "Form çözümlenemedi: zamanlama işareti bulunamadı (0 aday). Sol kenarda hizalama işaretleri olan bir "
                "form mu?"},
    };
    for (const auto& [path, text] : cases) {
        auto analysis = analyze_blank(slot_, data(), path);
        ASSERT_FALSE(analysis) << path;
        EXPECT_EQ(analysis.error().full(), text);
    }
    // The refusals must not have cleared the slot.
    EXPECT_TRUE(built_template(slot_));
    EXPECT_TRUE(build_package(slot_, meta("a"), drawn_profile()));
}

// The PDF's first page is plain white and its second is the blank scan, so a successful analysis
// shows that empty pages are skipped.
TEST_F(Tool, APdfIsAnalysedOnItsFirstFilledPageAndANewAnalysisDropsTheTemplate) {
    open_blank();
    build(drawn_spec());
    const RgbImage page = blank_page();
    const std::string jpeg = sessions::test::to_jpeg(page);
    const fs::path pdf_file = dir_.path() / "form.pdf";
    sessions::test::write_file(
        pdf_file, pdf::test::pdf_with_pages({pdf::test::scan_page(pdf::test::white_jpeg(page.width, page.height)),
                                             pdf::test::scan_page(jpeg, page.width, page.height)}));
    auto analysis = analyze_blank(slot_, data(), pdf_file);
    ASSERT_TRUE(analysis) << analysis.error().full();
    EXPECT_EQ(analysis->width, page.width);
    // One analysed ring is expected per bubble; the lambda sums bubbles over every field of the
    // drawn form.
    EXPECT_EQ(analysis->rings.size(), [] {
        std::size_t n = 0;
        for (const auto& f : drawn_form().template_.fields) n += f.bubbles.size();
        return n;
    }());
    // The new analysis dropped the template, so the trial read that follows has nothing to read
    // with.
    EXPECT_FALSE(built_template(slot_));
    auto trial = trial_read(slot_, data(), blank_file_);
    ASSERT_FALSE(trial);
    EXPECT_EQ(trial.error().full(), "Önce alanları tanımlayıp şablonu oluşturun.");
}

// The trial read takes the sheet as the user gave it: read with the template
// built last and no other, and never turned, so that a sheet upside down is
// refused as the steps refuse it rather than read the other way round.
TEST_F(Tool, ATrialReadTakesTheSheetAsGiven) {
    open_blank();
    build(drawn_spec());
    const omr::Template tmpl = built_template(slot_).value();
    const RgbImage upright = sessions::test::make_sheet(kFormId, 21).page.image;
    const RgbImage turned = rotate_180(upright.view());
    const struct { const char* name; const RgbImage& image; bool reads; } cases[] = {
        {"dik", upright, true},
        {"ters", turned, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_.path() / (std::string(c.name) + ".png");
        sessions::test::write_file(file, sessions::test::to_png(c.image));
        // prepare_scan on the raw image is the reference: the trial read must succeed or fail
        // exactly when it does, with the same message.
        const Result<omr::PreparedScan> scan = omr::prepare_scan(c.image.view());
        ASSERT_EQ(static_cast<bool>(scan), c.reads);
        const Result<TrialRead> trial = trial_read(slot_, data(), file);
        ASSERT_EQ(static_cast<bool>(trial), c.reads);
        if (!scan) {
            EXPECT_EQ(trial.error().full(), scan.error().full());
            continue;
        }
        Result<omr::SheetRead> steps = omr::read_fields(*scan, tmpl);
        ASSERT_TRUE(steps) << steps.error().full();
        // Timing differs between the two reads, so it is copied over before the whole results are
        // compared.
        steps->millis = trial->sheet.millis;
        EXPECT_EQ(trial->sheet, *steps);
        EXPECT_TRUE(trial->control.filename().string().starts_with("deneme-")) << trial->control;
        // Each trial leaves a control file, prefixed "deneme-", in the tool folder under the data
        // folder.
        EXPECT_EQ(trial->control.parent_path(), data() / kToolFolder);
        EXPECT_TRUE(fs::is_regular_file(trial->control));
    }
}

TEST_F(Tool, EveryBuildReplacesTheTemplateAlsoWhenFieldsFail) {
    open_blank();
    // A spec with no fields still builds, giving an empty template and no errors, but a package of
    // it is refused.
    auto empty = build_template(slot_, {"x", "X", {}});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->template_.fields.empty());
    EXPECT_TRUE(empty->errors.empty());
    EXPECT_EQ(empty->template_.radius, 23.5f);
    EXPECT_EQ(build_package(slot_, meta("a"), drawn_profile()).error().message(), "Şablonda hiç alan yok.");

    omr::FormSpec definition = drawn_spec();
    definition.fields[0].rows = 0;                                // rows 0
    definition.fields[1].values.pop_back();                       // a value short
    definition.fields[2].rect = {5000, 5000, 5100, 5100};         // off the page
    definition.fields[3].rect = {definition.fields[3].rect[2], definition.fields[3].rect[3], definition.fields[3].rect[0],
                           definition.fields[3].rect[1]};          // drawn backwards
    definition.fields[4].rows = definition.fields[4].cols = 4'000'000'000;  // a grid that makes no sense
    auto built = build_template(slot_, definition);
    ASSERT_TRUE(built);
    const auto& errors = built->errors;
    // One error per broken field, in field order and under the field's name; the other fields
    // still make it into the template.
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[0].error, "satır ve sütun sayısı en az 1 olmalı");
    EXPECT_EQ(errors[1].error, "10 değer gerekli, 9 verildi");
    EXPECT_EQ(errors[2].error, "alanda yeterli baloncuk yok (0 bulundu)");
    EXPECT_EQ(errors[3].error, "alanda yeterli baloncuk yok (0 bulundu)");
    EXPECT_EQ(errors[4].error, "satır ve sütun sayısı çok büyük");
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(errors[i].name, definition.fields[i].name);
    EXPECT_EQ(built->template_.fields.size(), definition.fields.size() - 5);
    // A field that failed is gone from the template, and so from the package.
    auto refused = build_package(slot_, meta("a"), drawn_profile());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Çıktı kolonu 'ogrenci_no' şablonda yok.");
}

// Package id, name and publisher are trimmed; the id is also lower-cased and given to the
// package's template; blank texts become empty, and version 0 becomes 1. Emptied notes and maps
// are still written as [] and {}.
TEST_F(Tool, ThePackageCarriesTheNormalisedDataAndReadsBack) {
    open_blank();
    build(drawn_spec());
    omr::Profile profile = drawn_profile();
    profile.notes.clear();
    for (auto& column : profile.columns) column.map.clear();
    auto package = build_package(slot_, {"  Deneme-Form_2 ", "   ", " \t", 0}, profile);
    ASSERT_TRUE(package) << package.error().full();
    EXPECT_EQ(package->id, "deneme-form_2");
    EXPECT_EQ(package->template_.id, "deneme-form_2");
    EXPECT_EQ(package->name, "");
    EXPECT_EQ(package->template_.name, "");
    EXPECT_EQ(package->publisher, "");
    EXPECT_EQ(package->version, 1u);
    const std::string text = package->to_json();
    EXPECT_NE(text.find(R"("notes":[])"), std::string::npos);
    EXPECT_NE(text.find(R"("map":{})"), std::string::npos);
    // A non-zero version is kept as given.
    EXPECT_EQ(build_package(slot_, meta("a", 7), profile)->version, 7u);
    // The tool's own template keeps the build's names.
    EXPECT_EQ(built_template(slot_)->id, "taslak");

    profile.columns[0].field = "AD_SOYAD";
    // A profile column naming a field the template lacks refuses the package.
    EXPECT_EQ(build_package(slot_, meta("a"), profile).error().message(), "Çıktı kolonu 'AD_SOYAD' şablonda yok.");
    // The id is checked when the package is built, with the same rule as normalise_form_id.
    EXPECT_EQ(build_package(slot_, meta("a b"), drawn_profile()).error().message(),
              "Form kimliği yalnızca küçük harf, rakam, - ve _ içerebilir (ör. yayinevi-lgs-1).");
}

TEST_F(Tool, SavingIsAtomicAndReportsThePathAsGiven) {
    open_blank();
    build(drawn_spec());
    auto package = build_package(slot_, meta("a"), drawn_profile());
    ASSERT_TRUE(package);
    const std::string missing = (dir_.path() / "yok" / "a.json").string();
    // The error quotes the path exactly as passed in.
    EXPECT_EQ(save_package(*package, missing).error().message(), missing + " yazılamadı: dosya ya da klasör yok");
    // A folder in the way is not replaced, and nothing is left beside it.
    const fs::path folder = dir_.path() / "klasor.json";
    fs::create_directories(folder / "icinde");
    EXPECT_FALSE(save_package(*package, folder.string()));
    EXPECT_TRUE(fs::is_directory(folder / "icinde"));
    const fs::path target = dir_.path() / "paket.json";
    sessions::test::write_file(target, "eski");
    ASSERT_TRUE(save_package(*package, target.string()));
    EXPECT_EQ(sessions::test::read_file(target), package->to_json());
    // bos.png, veri, klasor.json and paket.json make four entries, so any temporary file left
    // behind by a save would raise the count.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.path())) ++entries;
    EXPECT_EQ(entries, 4u);  // bos.png, veri, klasor.json, paket.json: no temporary file left
}

// The registry starts with two built-in forms. put replaces an entry with the same id in its
// place, even with a lower version, and appends a new id. "YENI" normalises to "yeni" and replaces
// the one put before it, which is why the list stays at three.
TEST_F(Tool, InstallingReplacesInPlaceWhateverTheVersionOrAppends) {
    open_blank();
    build(drawn_spec());
    forms::FormRegistry registry("/nonexistent", {drawn_form(), sessions::test::builtin_form("kavrin-20")});
    registry.put(build_package(slot_, meta("kavrin-40", 1), drawn_profile()).value());
    registry.put(build_package(slot_, meta("yeni", 1), drawn_profile()).value());
    registry.put(build_package(slot_, meta("YENI", 5), drawn_profile()).value());
    const auto list = registry.list();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->id, "kavrin-40");
    EXPECT_EQ(list[0]->name, "Ad");
    EXPECT_EQ(list[1]->id, "kavrin-20");
    EXPECT_EQ(list[2]->id, "yeni");
    EXPECT_EQ(list[2]->version, 5u);
}

}  // namespace
}  // namespace kavrin::tool
