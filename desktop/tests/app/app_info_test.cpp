/*
 * Tests the app_info command's exact JSON, the printable-form rule and the blank_form command's
 * answers. Form packages are built from shared test text, put in a registry inside an AppState
 * that a StateSlot manages, and an "app_info" invocation is dispatched through a ManualRuntime so
 * the AnswerBox receives the body. The other cases call app_info_json and is_printable_form
 * directly, or dispatch blank_form with several ids and check only how each answer begins.
 */
#include "app/app_info.hpp"

#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "net/api_base.hpp"
#include "test_support.hpp"

namespace kavrin::app {
namespace {

using testing::AnswerBox;
using testing::FakeApp;
using testing::ManualRuntime;

// A parse failure throws with the error's full chain, so a broken fixture stops the test at once
// rather than yielding an empty package.
omr::FormPackage test_package(const std::string& id) {
    auto package = omr::FormPackage::from_json(testing::test_package_text(id));
    if (!package) throw std::runtime_error(package.error().full());
    return std::move(package).value();
}

// Expected JSON for one form exactly as app_info writes it, key order and escaping included. The
// second profile's note keeps its escaped quotes, and only the id and the printable flag change
// between forms.
std::string form_info_json(const std::string& id, bool printable) {
    return R"({"id":")" + id + R"(","name":"Deneme Formu","publisher":"Yayınevi","version":7,)"
           R"("profile":"e-Okul","profile_notes":[],)"
           R"("profiles":[{"name":"e-Okul","notes":[],"line_width":20},)"
           R"({"name":"İkinci","notes":["not bir","not \"iki\""],"line_width":10}],)"
           R"("fields":[{"name":"ogrenci_no","kind":"columns","values":["0","1"],"rows":2,"first_question":1},)"
           R"({"name":"cevaplar","kind":"answers","values":["A","B"],"rows":1,"first_question":5}],)"
           R"("printable":)" + (printable ? "true" : "false") + "}";
}

TEST(AppInfo, WritesTheExactJsonThroughTheDispatcher) {
    auto registry = std::make_shared<forms::FormRegistry>("/veri/formlar",
                                                          std::vector<omr::FormPackage>{test_package("deneme-1")});
    // The expected list puts the constructor's form first and this one second.
    registry->put(test_package("kavrin-40"));
    auto state = std::make_shared<AppState>();
    state->forms = registry;
    auto slot = std::make_shared<StateSlot>();
    slot->manage(state);
    auto app = std::make_shared<FakeApp>("/veri");
    ManualRuntime runtime;
    AnswerBox box;
    // The arguments hold an unrelated key, and the call still succeeds.
    ASSERT_TRUE(dispatch(testing::invocation("app_info", R"({"unused":1})", app, box), slot, runtime));
    const auto answer = box.wait();
    ASSERT_TRUE(answer.ok) << answer.body;
    // Only the second form is printable: its id matches the rule tested below, while the first
    // one's does not.
    EXPECT_EQ(answer.body, R"({"version":"0.9.5","api":")" + std::string(net::vendor_api_base()) + R"(","forms":[)" +
                               form_info_json("deneme-1", false) + "," + form_info_json("kavrin-40", true) + "]}");
}

TEST(AppInfo, AnEmptyRegistryGivesNoForms) {
    // An empty registry still writes the forms key, as an empty array.
    EXPECT_EQ(app_info_json("1.2.3", "https://x", {}), R"({"version":"1.2.3","api":"https://x","forms":[]})");
}

TEST(AppInfo, ApiBaseIsASecureAddressWithoutTrailingSlash) {
    const std::string_view api = net::vendor_api_base();
    EXPECT_EQ(api.substr(0, 8), "https://");
    EXPECT_GT(api.size(), 8u);
    EXPECT_NE(api.back(), '/');
}

TEST(AppInfo, OnlyTheProgramsOwnFormsArePrintable) {
    // The match is exact and case-sensitive: a capital letter, a leading or trailing space, a
    // shorter or longer number, another prefix and the empty id all give false. Only the three
    // exact ids, with numbers 160, 40 and 20, are printable.
    const struct { const char* id; bool printable; } cases[] = {
        {"kavrin-160", true}, {"kavrin-40", true},   {"kavrin-20", true},   {"Kavrin-40", false},
        {"kavrin-40 ", false}, {" kavrin-40", false}, {"kavrin-4", false},   {"kavrin-400", false},
        {"optik-129", false}, {"", false},
    };
    // The id is quoted in the failure message so that stray spaces show.
    for (const auto& c : cases) EXPECT_EQ(is_printable_form(c.id), c.printable) << "'" << c.id << "'";
}

}  // namespace
}  // namespace kavrin::app

namespace kavrin::app {
namespace {

TEST(BlankForm, AnswersTheDrawingOrTheRefusal) {
    auto slot = std::make_shared<StateSlot>();
    auto app = std::make_shared<testing::FakeApp>("/veri");
    testing::ManualRuntime runtime;
    // A success body begins with a quote followed by an SVG tag, so the drawing arrives as a JSON
    // string. A refused id gets the refusal text, and a missing id gets the argument error.
    const struct { const char* args; bool ok; const char* body_start; } cases[] = {
        {R"({"id":"kavrin-40"})", true, "\"<svg"},
        {R"({"id":"optik-129"})", false, "Bu optik form programdan yazdırılamaz."},
        {R"({"id":"Kavrin-40"})", false, "Bu optik form programdan yazdırılamaz."},
        {R"({})", false, "invalid args `id` for command `blank_form`"},
    };
    for (const auto& c : cases) {
        testing::AnswerBox box;
        ASSERT_TRUE(dispatch(testing::invocation("blank_form", c.args, app, box), slot, runtime));
        const auto answer = box.wait();
        EXPECT_EQ(answer.ok, c.ok) << c.args;
        // rfind with start 0 only tries a match at index 0, so the result is 0 exactly when the
        // body begins with body_start.
        EXPECT_EQ(answer.body.rfind(c.body_start, 0), 0u) << answer.body.substr(0, 80);
    }
}

}  // namespace
}  // namespace kavrin::app
