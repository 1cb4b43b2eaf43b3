// A page's measures left out of a page list and kept by a record that comes
// back without them.

#include "jobs/page_measures.hpp"

#include <gtest/gtest.h>

#include "test_records.hpp"

namespace kavrin::jobs {
namespace {

using omr::CellStatus;

// An Ok cell carrying both measures: the given scores and a four-number region.
omr::Cell measured(std::uint64_t index, const char* value, std::vector<float> scores, std::array<float, 4> region) {
    omr::Cell cell = test::cell(index, CellStatus::Ok, value);
    cell.scores = std::move(scores);
    cell.region = region;
    return cell;
}

// Clears only the scores; the region stays as test::cell leaves it, which the cases below treat as
// a cell without measures.
omr::Cell bare(std::uint64_t index, const char* value) {
    omr::Cell cell = test::cell(index, CellStatus::Ok, value);
    cell.scores.clear();
    return cell;
}

omr::FieldRead field(std::string name, std::vector<omr::Cell> cells) {
    omr::FieldRead read;
    read.name = std::move(name);
    read.cells = std::move(cells);
    return read;
}

// The sheet is reached through `->` with no check, so this relies on a page made with form "f"
// carrying a sheet; the unread pages below, made with a null form, are never passed here.
StoredPage page_of(std::vector<omr::FieldRead> fields) {
    StoredPage page = test::stored_page("1741170420123", 1, "/veri/sayfa-001.jpg", "f");
    page.result.sheet->fields = std::move(fields);
    return page;
}

// Every cell loses its scores and its region, and every other member of the page stays as it was.
// A page with no sheet comes back unchanged.
TEST(PageMeasures, LeftOutOfEveryCellAndNothingElse) {
    const StoredPage whole = page_of({field("ad", {measured(1, "A", {190.5f, -1.5f}, {1, 2, 3, 4})}),
                                      field("cevap", {measured(1, "B", {-2.0f, 180.25f}, {5, 6, 7, 8}),
                                                      measured(2, nullptr, {-1.0f}, {9, 10, 11, 12})})});
    // The expected page is built by hand from a copy, so the equality below also covers the page's
    // other members, names, values and order.
    StoredPage expected = whole;
    for (omr::FieldRead& f : expected.result.sheet->fields)
        for (omr::Cell& c : f.cells) {
            c.scores.clear();
            c.region.reset();
        }
    const StoredPage light = test::without_measures(whole);
    EXPECT_EQ(light, expected);
    for (const omr::FieldRead& f : light.result.sheet->fields)
        for (const omr::Cell& c : f.cells) EXPECT_TRUE(lacks_measures(c));
    // Still a record that reads back as itself.
    EXPECT_EQ(StoredPage::from_json(light.to_json()).value(), light);

    StoredPage unread = test::stored_page("1741170420123", 2, "/veri/sayfa-002.jpg", nullptr);
    EXPECT_EQ(test::without_measures(unread), unread);
}

// For each incoming cell with neither measure, keeping_measures copies both the scores and the
// region from the stored cell with the same field name and index. A cell that has either measure
// of its own is left as it came. Its value and the page's edits always come from the incoming
// page.
TEST(PageMeasures, ACellWithoutThemTakesThoseOfTheStoredCellOfItsFieldAndIndex) {
    const StoredPage stored = page_of({field("ad", {measured(1, "A", {190.5f, -1.5f}, {1, 2, 3, 4})}),
                                       field("cevap", {measured(1, "B", {-2.0f, 180.25f}, {5, 6, 7, 8}),
                                                       measured(2, nullptr, {-1.0f}, {9, 10, 11, 12})}),
                                       field("cevap", {measured(1, "E", {99.0f}, {0, 0, 0, 0})})});
    // Scores but no region: the expected result shows the stored region is not added either.
    omr::Cell scores_only = bare(1, "A");
    scores_only.scores = {7.0f};
    omr::Cell region_only = bare(2, "C");
    region_only.region = std::array<float, 4>{4, 3, 2, 1};
    const struct {
        const char* what;
        std::vector<omr::FieldRead> incoming;
        std::vector<omr::FieldRead> kept;
    } cases[] = {
        {"corrected value, measures from the file",
         {field("cevap", {bare(1, "D"), bare(2, "C")})},
         {field("cevap", {measured(1, "D", {-2.0f, 180.25f}, {5, 6, 7, 8}), measured(2, "C", {-1.0f}, {9, 10, 11, 12})})}},
        {"the field's name chooses, not its place",
         {field("ad", {bare(1, "Z")})},
         {field("ad", {measured(1, "Z", {190.5f, -1.5f}, {1, 2, 3, 4})})}},
        {"a cell with scores of its own keeps them", {field("ad", {scores_only})}, {field("ad", {scores_only})}},
        {"a cell with a region of its own keeps it", {field("cevap", {region_only})}, {field("cevap", {region_only})}},
        {"an index the file does not hold", {field("cevap", {bare(9, "A")})}, {field("cevap", {bare(9, "A")})}},
        {"a field the file does not hold", {field("kitapcik", {bare(1, "A")})}, {field("kitapcik", {bare(1, "A")})}},
        {"a repeated field name gives its first cell of that index", {field("cevap", {bare(1, "E")})},
         {field("cevap", {measured(1, "E", {-2.0f, 180.25f}, {5, 6, 7, 8})})}},
    };
    for (const auto& c : cases) {
        StoredPage incoming = page_of(c.incoming);
        // Set the same on both sides, so the comparison also shows that the edits pass through
        // unchanged.
        incoming.edited = {"cevap:1"};
        StoredPage expected = page_of(c.kept);
        expected.edited = incoming.edited;
        EXPECT_EQ(keeping_measures(incoming, stored), expected) << c.what;
    }
    // Nothing to take from a stored page that was not read, nor to give to an incoming one.
    const StoredPage unread = test::stored_page("1741170420123", 1, "/veri/sayfa-001.jpg", nullptr);
    const StoredPage light = page_of({field("ad", {bare(1, "A")})});
    // With no stored sheet there is nothing to copy. With no incoming sheet there is no cell to
    // fill.
    EXPECT_EQ(keeping_measures(light, unread), light);
    EXPECT_EQ(keeping_measures(unread, stored), unread);
}

}  // namespace
}  // namespace kavrin::jobs
