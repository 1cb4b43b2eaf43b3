#pragma once
// Where a read put each field, against where the page's truth puts it. A
// field read a good part of a pitch off its print reads its marks against
// the wrong bubbles; on a clean page it may still read right (a blank field
// reads blank at either place) and only a fill nearer the other place shows
// it. Counting the fields so placed, flagged or not, shows a placement fault
// before some page turns it into a wrong value.

#include <cstddef>
#include <string>
#include <vector>

#include "omr/sheet_read.hpp"
#include "sheet_kit.hpp"

namespace kavrin::kit {

// A field counts as placed off where the median distance of its measured
// bubble centres from their true ones exceeds this share of its pitch: a
// third of the way to the neighbouring bubble, its measured disc takes in
// the neighbour's fill as much as its own.
inline constexpr double kPlacedOffShare = 1.0 / 3.0;
// Fields read unflagged this close below it are listed too: one step from
// being placed off, they show a placement fault before it counts.
inline constexpr double kNearlyOffShare = 0.3;

struct FieldPlacementTruth {
    std::string name;
    double off = 0.0;    // median distance of its bubbles from the truth, page pixels
    double pitch = 0.0;  // median distance of its bubbles from their nearest neighbour, page pixels
    bool flagged = false;  // no cell of it read as a value (ok or blank)
};

struct PlacementCheck {
    std::size_t fields = 0;         // fields compared
    std::size_t off = 0;            // placed off, flagged or not
    std::size_t off_unflagged = 0;  // placed off with some cell read as a value
    std::vector<FieldPlacementTruth> placed_off;
    std::vector<FieldPlacementTruth> nearly_off;  // unflagged, off by kNearlyOffShare up to kPlacedOffShare
};

// The fields of `read` placed off the truth. Fields of fewer than two
// bubbles (no pitch) and fields the read lacks are not compared.
PlacementCheck check_placement(const SheetTruth& truth, const omr::SheetRead& read);

// One line per field placed off: its name, how far off in pitches and pixels, flagged or not.
std::string placement_note(const FieldPlacementTruth& field);

}  // namespace kavrin::kit
