// A session's events as the page receives them: "scan-page" with the page's
// record as stored, "scan-finished" with every key in order.

#include "app/commands_sessions.hpp"

#include <gtest/gtest.h>

#include "fake_app.hpp"

namespace kavrin::app {
namespace {

// A default ScanFinished writes pages as 0, error as null and both lists as empty arrays. The full
// case uses 4294967295 to show that a count at the 32-bit limit is written whole and unsigned.
TEST(ScanFinishedEvent, WritesEveryKeyInOrder) {
    sessions::ScanFinished plain;
    plain.session = "17";
    sessions::ScanFinished full;
    full.session = "1700000000000";
    full.pages = 4294967295u;
    full.error = "İçe aktarma \"iptal\" edildi.";
    full.notes = {"2 boş sayfa atlandı"};
    full.warnings = {"a", "b\nc"};
    const struct { sessions::ScanFinished finished; const char* json; } cases[] = {
        {plain, R"({"session":"17","pages":0,"error":null,"notes":[],"warnings":[]})"},
        {full, R"({"session":"1700000000000","pages":4294967295,"error":"İçe aktarma \"iptal\" edildi.",)"
               R"("notes":["2 boş sayfa atlandı"],"warnings":["a","b\nc"]})"},
    };
    for (const auto& c : cases) {
        std::string out;
        write_scan_finished(out, c.finished);
        EXPECT_EQ(out, c.json);
    }
}

TEST(SessionEvents, EachRecordBecomesItsEventInTheOrderGiven) {
    const auto app = std::make_shared<test::FakeApp>();
    // Each callback on the handle becomes an event emitted on the app, and FakeApp records the
    // events in order.
    const sessions::SessionEventsHandle events = session_events(app);
    jobs::PageResult read;
    read.session = "1700000000000";
    read.page = 1;
    read.image = "/veri/taramalar/1700000000000/sayfa-001.jpg";
    read.form = "kavrin-20";
    // This page carries only an error and no image. It is still sent as "scan-page" with its own
    // JSON, not dropped or turned into a finish event.
    jobs::PageResult unwritten;
    unwritten.session = read.session;
    unwritten.page = 2;
    unwritten.error = "Sayfa görüntüsü kaydedilemedi: No space left on device";
    sessions::ScanFinished finished;
    finished.session = read.session;
    finished.pages = 1;
    finished.error = unwritten.error;

    // The order of calls is the order of events: two pages, then the finish. The count of three
    // shows that nothing is merged or added.
    events->page_stored(read);
    events->page_stored(unwritten);
    events->session_finished(finished);

    const std::vector<test::Event> emitted = app->events();
    ASSERT_EQ(emitted.size(), 3u);
    EXPECT_EQ(emitted[0].name, "scan-page");
    // A page payload is whatever PageResult::to_json gives, so this test follows that writer
    // instead of fixing its text.
    EXPECT_EQ(emitted[0].payload, read.to_json());
    EXPECT_EQ(emitted[1].name, "scan-page");
    EXPECT_EQ(emitted[1].payload, unwritten.to_json());
    EXPECT_EQ(emitted[2].name, "scan-finished");
    EXPECT_EQ(emitted[2].payload,
              R"({"session":"1700000000000","pages":1,)"
              R"("error":"Sayfa görüntüsü kaydedilemedi: No space left on device","notes":[],"warnings":[]})");
}

}  // namespace
}  // namespace kavrin::app
