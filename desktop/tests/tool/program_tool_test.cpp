// The template tool through the real program: `kavrin --headless` on a data
// folder of the test's, called over its page socket like the page calls it.
// The program's own blank kavrin-40 drawing, rasterised at 300 dpi as a
// printer would, is opened; a frame is drawn around each of its fields as a
// user would; filled sheets are read on trial; the package is saved, read
// back by the reading harness and installed over the built-in form. A blank
// form is also scanned from a fake eSCL scanner on loopback.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/commands_scanner.hpp"
#include "common/json.hpp"
#include "common/json_write.hpp"
#include "fake_escl_device.hpp"
#include "forms/blank_form.hpp"
#include "omr/form_package.hpp"
#include "omr/read_page.hpp"
#include "omr/sheet_read.hpp"
#include "program_job_test.hpp"
#include "sheet_files.hpp"
#include "svg_raster.hpp"

namespace kavrin::tool {
namespace {

namespace fs = std::filesystem;
using kavrin::test::CallReply;
using kavrin::test::json_string;
using kavrin::test::member_of;
using kavrin::test::RunningProgram;
using kavrin::test::unquoted;

constexpr std::string_view kFormId = "kavrin-40";
namespace fake = scanner::testing;

// The drawing's coordinates are continuous (the centre of pixel i lies at
// i + 0.5); the analysis counts pixel centres at i.
constexpr float kPixelCentre = 0.5f;
// Built and drawn bubble centres agree within this (pixels).
constexpr float kTolerance = 1.0f;
// Filled sheets read on trial and with the saved package.
constexpr std::uint64_t kSheetSeeds[] = {11, 12};

const omr::FormPackage& drawn_form() { return sessions::test::builtin_form(kFormId); }

// A frame around each field of the drawing, as tight as a user draws it:
// the bubbles' outer edges.
std::string form_definition_json(const std::string& id) {
    std::string out;
    json::ObjectWriter definition(out);
    json::write_string(definition.key("id"), id);
    json::write_string(definition.key("name"), "Kavrin 40 yeniden");
    json::write_list(definition.key("fields"), drawn_form().template_.fields, [](std::string& o, const omr::Field& field) {
        json::ObjectWriter f(o);
        json::write_string(f.key("name"), field.name);
        json::write_string(f.key("kind"), omr::field_kind_name(field.kind));
        json::write_list(f.key("rect"), field.rect, json::write_f32);
        json::write_u64(f.key("rows"), field.rows);
        json::write_u64(f.key("cols"), field.cols);
        json::write_list(f.key("values"), field.values, json::write_string);
        json::write_u64(f.key("first_question"), field.first_question);
    });
    return out;
}

std::string profile_json() {
    std::string out;
    const omr::FormPackage one_profile{"p", "p", "", 1, {}, {drawn_form().profile()}};
    const std::string package = one_profile.to_json();
    const auto parsed = json::parse(package);
    json::write_value(out, parsed->find("profiles")->items.front());
    return out;
}

std::string meta_json(const std::string& id, std::uint32_t version) {
    return R"({"id":)" + json_string(id) + R"x(,"name":"Kavrin 40 (araç)","publisher":" Okul ","version":)x" +
           std::to_string(version) + "}";
}

class ProgramTool : public kavrin::test::ProgramJobTest {
protected:
    fs::path file(const std::string& name, std::string_view bytes) const {
        const fs::path path = dir_.path() / name;
        sessions::test::write_file(path, bytes);
        return path;
    }

    static RgbImage blank_page() {
        auto svg = forms::blank_form_svg(kFormId);
        EXPECT_TRUE(svg);
        auto page = builtin_forms::rasterise_svg(*svg, builtin_forms::a4_pixels(300));
        EXPECT_TRUE(page) << (page ? "" : page.error().full());
        return page ? std::move(page).value() : RgbImage();
    }

    fs::path blank_page_file() const { return file("bos-form.png", sessions::test::to_png(blank_page())); }

    std::vector<std::string> tool_files(std::string_view prefix) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(data() / "sablon-araci"))
            if (entry.path().filename().string().starts_with(prefix)) names.push_back(entry.path().string());
        return names;
    }

    static void expect_fails(RunningProgram& program, const std::string& command, const std::string& args,
                             const std::string& text) {
        const CallReply reply = program.call(command, args);
        EXPECT_FALSE(reply.ok) << command;
        EXPECT_EQ(reply.value, text) << command << " " << args;
    }

    static omr::SheetRead sheet_of(const std::string& trial) {
        auto sheet = omr::SheetRead::from_json(member_of(trial, "sheet"));
        EXPECT_TRUE(sheet) << trial.substr(0, 200);
        return sheet ? std::move(sheet).value() : omr::SheetRead();
    }
};

TEST_F(ProgramTool, RefusesInOrderBeforeAnythingIsOpenedOrBuilt) {
    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    const std::string definition = R"({"spec":{"id":"x","name":"X","fields":[]}})";
    const std::string package = R"({"meta":)" + meta_json("x", 1) + R"(,"profile":)" + profile_json();
    expect_fails(program, "tpl_build", definition, "Önce boş formu açın ya da taratın.");
    expect_fails(program, "tpl_test", R"({"path":"/yok.jpg"})", "Önce alanları tanımlayıp şablonu oluşturun.");
    expect_fails(program, "tpl_save", package + R"(,"path":"/tmp/x.json"})", "Önce şablonu oluşturun.");
    expect_fails(program, "tpl_install_local", package + "}", "Önce şablonu oluşturun.");
    // The arguments are read whole before anything else.
    expect_fails(program, "tpl_build", R"({"spec":{"id":"x","name":"X"}})",
                 "invalid args `spec` for command `tpl_build`: missing field `fields`");
    expect_fails(program, "tpl_install_local", R"({"meta":{"id":"x","name":"","publisher":"","version":-1},"profile":)" +
                                                   profile_json() + "}",
                 "invalid args `meta` for command `tpl_install_local`: invalid value: integer `-1`, expected u32");
    EXPECT_FALSE(fs::exists(data() / "sablon-araci"));
}

TEST_F(ProgramTool, BuildsTriesSavesAndInstallsTheProgramsOwnSheet) {
    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());

    // The blank form.
    const CallReply opened = program.call("tpl_open", R"({"path":)" + json_string(blank_page_file().string()) + "}");
    ASSERT_TRUE(opened.ok) << opened.value;
    const fs::path copy = unquoted(member_of(opened.value, "path"));
    EXPECT_EQ(copy.parent_path(), data() / "sablon-araci");
    EXPECT_TRUE(copy.filename().string().starts_with("bos-"));
    EXPECT_TRUE(fs::is_regular_file(copy));
    EXPECT_EQ(member_of(opened.value, "width"), "2480");
    EXPECT_EQ(member_of(opened.value, "height"), "3508");
    const auto analysis = json::parse(opened.value);
    ASSERT_TRUE(analysis);
    EXPECT_EQ(analysis->find("marks")->items.size(), drawn_form().template_.marks.size());

    // A frame around every field: each is built, its bubbles on the drawing's.
    const CallReply built = program.call("tpl_build", R"({"spec":)" + form_definition_json("taslak") + "}");
    ASSERT_TRUE(built.ok) << built.value;
    const auto result = json::parse(built.value);
    ASSERT_TRUE(result);
    EXPECT_EQ(member_of(built.value, "errors"), "[]");
    const auto& previews = result->find("fields")->items;
    const auto& fields = drawn_form().template_.fields;
    ASSERT_EQ(previews.size(), fields.size());
    for (std::size_t f = 0; f < fields.size(); ++f) {
        SCOPED_TRACE(fields[f].name);
        EXPECT_EQ(previews[f].find("name")->text, fields[f].name);
        const auto& bubbles = previews[f].find("bubbles")->items;
        ASSERT_EQ(bubbles.size(), fields[f].bubbles.size());
        for (std::size_t b = 0; b < bubbles.size(); ++b) {
            const float x = std::stof(bubbles[b].items[0].text) + kPixelCentre;
            const float y = std::stof(bubbles[b].items[1].text) + kPixelCentre;
            EXPECT_NEAR(x, fields[f].bubbles[b].x, kTolerance) << "bubble " << b;
            EXPECT_NEAR(y, fields[f].bubbles[b].y, kTolerance) << "bubble " << b;
        }
    }

    // Trial reads of filled sheets give their values.
    std::vector<sessions::test::Sheet> sheets;
    for (std::uint64_t seed : kSheetSeeds) {
        sheets.push_back(sessions::test::make_sheet(kFormId, seed));
        const fs::path sheet_file = file("dolu-" + std::to_string(seed) + ".jpg",
                                         sessions::test::to_jpeg(sheets.back().page.image));
        const CallReply trial = program.call("tpl_test", R"({"path":)" + json_string(sheet_file.string()) + "}");
        ASSERT_TRUE(trial.ok) << trial.value;
        const kit::ReadCheck check = kit::check_read(sheets.back().truth, sheet_of(trial.value));
        EXPECT_EQ(check.misreads, 0u);
        EXPECT_EQ(check.mismatches, 0u);
        EXPECT_GT(check.cells, 0u);
        const fs::path control = unquoted(member_of(trial.value, "control"));
        EXPECT_TRUE(control.filename().string().starts_with("deneme-"));
        EXPECT_TRUE(fs::is_regular_file(control));
    }

    // The saved package reads back, writes back the same, and reads filled
    // sheets with the reading harness without a misread.
    const fs::path saved = dir_.path() / "paket.json";
    const std::string package_args = R"({"meta":)" + meta_json("  Kavrin-40-Araç  ", 0) + R"(,"profile":)" + profile_json();
    expect_fails(program, "tpl_save", package_args + R"(,"path":"x"})",
                 "Form kimliği yalnızca küçük harf, rakam, - ve _ içerebilir (ör. yayinevi-lgs-1).");
    const std::string good_args = R"({"meta":)" + meta_json("  KAVRIN-40-arac  ", 0) + R"(,"profile":)" + profile_json();
    const CallReply save = program.call("tpl_save", good_args + R"(,"path":)" + json_string(saved.string()) + "}");
    ASSERT_TRUE(save.ok) << save.value;
    const std::string text = sessions::test::read_file(saved);
    auto package = omr::FormPackage::from_json(text);
    ASSERT_TRUE(package) << package.error().full();
    EXPECT_EQ(package->to_json(), text);
    EXPECT_EQ(package->id, "kavrin-40-arac");
    EXPECT_EQ(package->template_.id, "kavrin-40-arac");
    EXPECT_EQ(package->version, 1u);
    EXPECT_EQ(package->publisher, "Okul");
    const std::vector<omr::FormPackageHandle> forms = {std::make_shared<const omr::FormPackage>(*package)};
    for (const auto& sheet : sheets) {
        const omr::PageRead read = omr::read_page(sheet.page.image.view(), forms, std::nullopt);
        ASSERT_TRUE(read.sheet) << read.sheet.error().full();
        const kit::ReadCheck check = kit::check_read(sheet.truth, *read.sheet);
        EXPECT_EQ(check.misreads, 0u);
        EXPECT_EQ(check.mismatches, 0u);
    }

    // Installing over the built-in form replaces it in its place and says so.
    const std::string before = program.call("app_info", "{}").value;
    const CallReply installed =
        program.call("tpl_install_local", R"({"meta":)" + meta_json("KAVRIN-40", 3) + R"(,"profile":)" + profile_json() + "}");
    ASSERT_TRUE(installed.ok) << installed.value;
    EXPECT_EQ(installed.value, "null");
    ASSERT_TRUE(program.wait_event("forms-changed"));
    const auto info_before = json::parse(before);
    const auto info_after = json::parse(program.call("app_info", "{}").value);
    ASSERT_TRUE(info_before && info_after);
    const auto& list_before = info_before->find("forms")->items;
    const auto& list_after = info_after->find("forms")->items;
    ASSERT_EQ(list_after.size(), list_before.size());
    for (std::size_t i = 0; i < list_after.size(); ++i) {
        EXPECT_EQ(list_after[i].find("id")->text, list_before[i].find("id")->text);
        if (list_after[i].find("id")->text == kFormId) {
            EXPECT_EQ(list_after[i].find("name")->text, "Kavrin 40 (araç)");
            EXPECT_EQ(list_after[i].find("version")->text, "3");
        }
    }
    // Nothing of an install reaches the disk.
    EXPECT_FALSE(fs::exists(data() / "formlar" / "kavrin-40.imzali"));
}

// A blank form scanned from the feeder of an eSCL scanner on loopback: the
// scanner's bytes are kept as they came, then analysed; a scan that brings no
// page is refused and leaves the opened form as it was.
TEST_F(ProgramTool, ScansABlankFormAndKeepsTheScannersOwnBytes) {
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
        unsetenv(name);
    const std::string jpeg = sessions::test::to_jpeg(blank_page());
    fake::FakeEsclDevice device("127.0.0.73");
    // Asked for the choice of the feeder, at the job's start, and at its end.
    device.set_status({fake::status_reply("Idle", "ScannerAdfLoaded"), fake::status_reply("Idle", "ScannerAdfLoaded"),
                       fake::status_reply("Idle", "ScannerAdfEmpty")});
    device.set_pages({fake::page_reply(jpeg), fake::status_only(404), fake::status_only(404)});

    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    const std::string scanner = R"({"scanner":)" + app::scanner_json(device.scanner()) + "}";
    const CallReply scanned = program.call("tpl_scan", scanner);
    ASSERT_TRUE(scanned.ok) << scanned.value;
    EXPECT_EQ(member_of(scanned.value, "width"), "2480");
    const std::vector<std::string> scans = tool_files("tarama-");
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(sessions::test::read_file(scans[0]), jpeg);
    EXPECT_EQ(tool_files("bos-").size(), 1u);
    const auto settings = device.scan_settings();
    ASSERT_FALSE(settings.empty());
    for (const char* element : {"pwg:InputSource=Feeder", "scan:XResolution=300", "scan:ColorMode=RGB24"})
        EXPECT_NE(std::find(settings[0].elements.begin(), settings[0].elements.end(), element),
                  settings[0].elements.end())
            << element;

    // The feeder is empty now, so the glass is scanned, and it brings no page:
    // no new file, and the form stays opened.
    const CallReply empty = program.call("tpl_scan", scanner);
    ASSERT_FALSE(empty.ok);
    EXPECT_EQ(empty.value, "Tarama başarısız: Tarayıcıdan görüntü gelmedi");
    EXPECT_EQ(device.scan_settings().size(), 2u);
    EXPECT_NE(std::find(device.scan_settings()[1].elements.begin(), device.scan_settings()[1].elements.end(),
                        "pwg:InputSource=Platen"),
              device.scan_settings()[1].elements.end());
    EXPECT_EQ(tool_files("tarama-").size(), 1u);
    const CallReply built = program.call("tpl_build", R"({"spec":)" + form_definition_json("taslak") + "}");
    ASSERT_TRUE(built.ok) << built.value;
    EXPECT_EQ(member_of(built.value, "errors"), "[]");
}

}  // namespace
}  // namespace kavrin::tool
