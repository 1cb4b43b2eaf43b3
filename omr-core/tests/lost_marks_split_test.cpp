/*
 * Checks confirmed_split against a table of rows, each a list of split evidence (a flag and a fill
 * count) with the index it should confirm, or none.
 */
#include "omr/lost_marks_split.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kavrin::omr {
namespace {

TEST(LostMarksSplit, OnlyAPlausibleSplitWhoseFillsLeadEveryOtherIsConfirmed) {
    struct Row {
        std::string name;
        std::vector<SplitEvidence> splits;  // from none lost above to all
        // Empty when no split is confirmed: two splits alike, {true, 200} twice, lead neither, and
        // a split whose flag is false is not confirmed even with the most fills.
        std::optional<std::size_t> confirmed;
    };
    const Row rows[] = {
        {"no split", {}, std::nullopt},
        {"one mark lost, the rows at the fields' ends filled", {{true, 217}, {false, 209}}, 0},
        {"the lead a fill short", {{true, 216}, {true, 209}}, std::nullopt},
        {"the printed split below", {{false, 150}, {true, 240}}, 1},
        {"the most fills where the column cannot lie so", {{false, 240}, {true, 150}}, std::nullopt},
        {"two splits alike", {{true, 200}, {true, 200}}, std::nullopt},
        {"two marks lost, the middle split leading both", {{true, 60}, {true, 150}, {true, 120}}, 1},
        {"two marks lost, a far split near the best", {{true, 150}, {false, 100}, {true, 145}}, std::nullopt},
        {"a page without fills", {{true, 0}, {true, 0}}, std::nullopt},
    };
    for (const Row& row : rows) {
        // Names the row in any failure message.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(confirmed_split(row.splits), row.confirmed);
    }
}

}  // namespace
}  // namespace kavrin::omr
