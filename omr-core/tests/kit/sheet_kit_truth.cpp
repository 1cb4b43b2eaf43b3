// What a page should read, from the fills and the page geometry alone, and
// the comparison of a reader's result with it.
//
// A cell's truth counts the bubbles that carry a Full mark: none is blank, one
// is ok with that bubble's value, two or more are multi. A cell that also
// holds a partial, light or erased mark is lenient: the reader may call it
// anything, but an "ok" must carry a value the marks justify (the one Full
// mark's value, or with no Full mark the one light mark's value). A light
// mark is a whole disc, a plain fill in weak pencil that no eye tells from a
// firm answer, so its value may be read silently. A partial mark (half disc,
// tick, smudge), a dot, a half-erased mark or a crossed-out fill is one the
// user could not judge either: a cell holding one allows no silent value at
// all, it must be flagged or read as several. An
// erasure is a withdrawn answer and never justifies a value. Stray marks lie
// outside every bubble and change no cell.

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "sheet_kit_internal.hpp"

namespace kavrin::kit {

namespace {

std::uint64_t cell_index(const omr::Field& field, std::uint64_t cell) {
    switch (field.kind) {
        case omr::FieldKind::Columns: return cell + 1;
        case omr::FieldKind::Choice: return 0;
        case omr::FieldKind::Answers: return field.first_question + cell;
    }
    return cell;
}

std::string bubble_value(const omr::Field& field, const omr::Bubble& bubble) {
    const std::uint64_t index = omr::value_index(field, bubble);
    return index < field.values.size() ? field.values[index] : std::string();
}

struct CellMarks {
    std::set<std::size_t> full;
    std::set<std::size_t> partial;  // partial, dot, half-erased or crossed-out
    std::set<std::size_t> light;
    bool erased = false;
};

CellTruth cell_truth(const omr::Field& field, std::uint64_t cell, const CellMarks& marks) {
    CellTruth truth;
    truth.index = cell_index(field, cell);
    auto value_of = [&](std::size_t bubble) { return bubble_value(field, field.bubbles[bubble]); };
    std::set<std::size_t> intended = marks.full;
    intended.insert(marks.partial.begin(), marks.partial.end());
    intended.insert(marks.light.begin(), marks.light.end());
    const bool faint_marks = !marks.partial.empty() || !marks.light.empty() || marks.erased;
    // A clean cell is judged by its full marks; a lenient one states what a careful eye would say.
    const std::set<std::size_t>& counted = faint_marks ? intended : marks.full;
    if (counted.empty()) {
        truth.status = omr::CellStatus::Blank;
    } else if (counted.size() == 1) {
        truth.status = omr::CellStatus::Ok;
        truth.value = value_of(*counted.begin());
    } else {
        truth.status = omr::CellStatus::Multi;
    }
    if (faint_marks) {
        truth.lenient = true;
        truth.must_flag = !marks.partial.empty() && marks.full.empty() && marks.light.empty();
        if (!marks.partial.empty()) return truth;
        if (marks.full.size() == 1)
            truth.ok_values.push_back(value_of(*marks.full.begin()));
        else if (marks.full.empty() && marks.light.size() == 1)
            truth.ok_values.push_back(value_of(*marks.light.begin()));
    }
    return truth;
}

bool on_page(Point p, const SheetTruth& truth) {
    return p.x >= -0.5 && p.y >= -0.5 && p.x <= static_cast<double>(truth.width) - 0.5 &&
           p.y <= static_cast<double>(truth.height) - 0.5;
}

std::string quoted(const std::optional<std::string>& value) { return value ? "\"" + *value + "\"" : "none"; }

}  // namespace

SheetTruth make_truth(const omr::FormPackage& form, const SheetFill& fill, const PageGeometry& geometry) {
    const omr::Template& tmpl = form.template_;
    SheetTruth truth;
    truth.width = geometry.width;
    truth.height = geometry.height;
    truth.scale = geometry.scale;
    truth.turned = geometry.turned;

    const double hw = kMarkBarWidth / 2.0, hh = kMarkBarHeight / 2.0;
    for (std::size_t i = 0; i < tmpl.marks.size(); ++i) {
        const omr::Mark& mark = tmpl.marks[i];
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        bool whole = true;
        for (const double dx : {-hw, hw}) {
            for (const double dy : {-hh, hh}) {
                const Point p = to_page(geometry, {mark.x + dx, mark.y + dy});
                whole = whole && on_page(p, truth);
                x0 = std::min(x0, p.x);
                x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y);
                y1 = std::max(y1, p.y);
            }
        }
        const bool touches = x1 > -0.5 && y1 > -0.5 && x0 < static_cast<double>(truth.width) - 0.5 &&
                             y0 < static_cast<double>(truth.height) - 0.5;
        if (touches) truth.marks.push_back({i, to_page(geometry, {mark.x, mark.y}), whole});
    }

    std::vector<std::vector<CellMarks>> marks(tmpl.fields.size());
    for (std::size_t f = 0; f < tmpl.fields.size(); ++f)
        marks[f].resize(static_cast<std::size_t>(omr::cell_count(tmpl.fields[f])));
    for (const FillMark& mark : fill.marks) {
        if (mark.field >= tmpl.fields.size()) continue;
        const omr::Field& field = tmpl.fields[mark.field];
        if (mark.bubble >= field.bubbles.size()) continue;
        const std::uint64_t cell = omr::cell_of(field, field.bubbles[mark.bubble]);
        if (cell >= marks[mark.field].size()) continue;
        CellMarks& cm = marks[mark.field][static_cast<std::size_t>(cell)];
        switch (mark.style) {
            case MarkStyle::Full: cm.full.insert(mark.bubble); break;
            case MarkStyle::Partial:
            case MarkStyle::Dot:
            case MarkStyle::HalfErased:
            case MarkStyle::CrossedOut:
            case MarkStyle::Tick:
            case MarkStyle::SmallDot:
            case MarkStyle::VariedTick:
            case MarkStyle::VariedCross:
            case MarkStyle::VariedHalfErased: cm.partial.insert(mark.bubble); break;
            case MarkStyle::LightPencil: cm.light.insert(mark.bubble); break;
            case MarkStyle::Erasure: cm.erased = true; break;
            case MarkStyle::Stray: break;
        }
    }

    for (std::size_t f = 0; f < tmpl.fields.size(); ++f) {
        const omr::Field& field = tmpl.fields[f];
        FieldTruth ft;
        ft.name = field.name;
        for (std::size_t c = 0; c < marks[f].size(); ++c) ft.cells.push_back(cell_truth(field, c, marks[f][c]));
        for (const omr::Bubble& bubble : field.bubbles) ft.bubbles.push_back(to_page(geometry, {bubble.x, bubble.y}));
        truth.fields.push_back(std::move(ft));
    }
    return truth;
}

SheetTruth upright(const SheetTruth& truth) {
    if (!truth.turned) return truth;
    SheetTruth turned = truth;
    const double w = static_cast<double>(truth.width) - 1.0;
    const double h = static_cast<double>(truth.height) - 1.0;
    auto back = [&](Point p) { return Point{w - p.x, h - p.y}; };
    for (MarkTruth& mark : turned.marks) mark.centre = back(mark.centre);
    for (FieldTruth& field : turned.fields)
        for (Point& p : field.bubbles) p = back(p);
    turned.turned = false;
    return turned;
}

ReadCheck check_read(const SheetTruth& truth, const omr::SheetRead& read) {
    ReadCheck check;
    auto note = [&](const std::string& field, std::uint64_t index, const std::string& what) {
        std::ostringstream line;
        line << field << " cell " << index << ": " << what;
        check.notes.push_back(line.str());
    };
    for (const FieldTruth& ft : truth.fields) {
        const auto fr = std::find_if(read.fields.begin(), read.fields.end(),
                                     [&](const omr::FieldRead& f) { return f.name == ft.name; });
        if (fr == read.fields.end()) {
            ++check.mismatches;
            check.notes.push_back(ft.name + ": field missing from the read");
            continue;
        }
        for (const CellTruth& ct : ft.cells) {
            const auto cell = std::find_if(fr->cells.begin(), fr->cells.end(),
                                           [&](const omr::Cell& c) { return c.index == ct.index; });
            if (cell == fr->cells.end()) {
                ++check.mismatches;
                note(ft.name, ct.index, "missing from the read");
                continue;
            }
            ++check.cells;
            const std::string read_as =
                std::string(omr::cell_status_name(cell->status)) + " " + quoted(cell->value);
            const std::string truth_as =
                std::string(omr::cell_status_name(ct.status)) + " " + quoted(ct.value) +
                (ct.lenient ? ct.ok_values.empty() ? " (lenient, never silently ok)" : " (lenient)" : "");
            switch (cell->status) {
                case omr::CellStatus::Ok: {
                    const bool allowed =
                        ct.lenient ? cell->value && std::find(ct.ok_values.begin(), ct.ok_values.end(),
                                                              *cell->value) != ct.ok_values.end()
                                   : ct.status == omr::CellStatus::Ok && cell->value == ct.value;
                    if (!allowed) {
                        ++check.misreads;
                        if (ct.must_flag) ++check.lone_read;
                        note(ft.name, ct.index, "misread as " + read_as + ", truth " + truth_as);
                    }
                    break;
                }
                case omr::CellStatus::Doubtful:
                case omr::CellStatus::Multi:
                    if (ct.lenient) break;
                    if (ct.status == omr::CellStatus::Ok) ++check.flags;
                    if (ct.status == omr::CellStatus::Blank) ++check.spurious;
                    if (ct.status != omr::CellStatus::Multi) note(ft.name, ct.index, "flagged as " + read_as + ", truth " + truth_as);
                    break;
                case omr::CellStatus::Blank:
                    if (ct.must_flag) {
                        ++check.unflagged;
                        note(ft.name, ct.index, "read blank without a flag, truth " + truth_as + ", must be flagged");
                    } else if (ct.lenient && !ct.ok_values.empty() && ct.status != omr::CellStatus::Blank) {
                        ++check.faint_missed;
                        note(ft.name, ct.index, "read blank, truth " + truth_as + ", a light fill lost");
                    } else if (!ct.lenient && ct.status != omr::CellStatus::Blank) {
                        ++check.missed;
                        note(ft.name, ct.index, "read blank, truth " + truth_as);
                    }
                    break;
            }
        }
    }
    return check;
}

PositionCheck check_positions(const SheetTruth& truth, const omr::SheetRead& read, double tolerance) {
    PositionCheck check;
    for (const FieldTruth& ft : truth.fields) {
        const auto fr = std::find_if(read.fields.begin(), read.fields.end(),
                                     [&](const omr::FieldRead& f) { return f.name == ft.name; });
        if (fr == read.fields.end()) continue;
        const std::size_t count = std::min(ft.bubbles.size(), fr->bubbles.size());
        for (std::size_t i = 0; i < count; ++i) {
            const double error = std::hypot(static_cast<double>(fr->bubbles[i].x) - ft.bubbles[i].x,
                                            static_cast<double>(fr->bubbles[i].y) - ft.bubbles[i].y);
            ++check.bubbles;
            check.max_error = std::max(check.max_error, error);
            if (error > tolerance) ++check.beyond;
        }
    }
    return check;
}

}  // namespace kavrin::kit
