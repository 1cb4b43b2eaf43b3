// Draws a sheet in a fixed element order: background, header with the legend,
// the timing marks from the top down, then every block in layout order and
// the footer last. A block draws its frame and title band first, then its
// rings, each ring followed by its label.

#include "forms/blank_form_drawing.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "forms/blank_form_svg_elements.hpp"

namespace kavrin::forms {

namespace {

using svg::Anchor;
using svg::TextStyle;

constexpr std::string_view kSvgOpen =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" height=\"297mm\" viewBox=\"0 0 2480 3508\">";

constexpr std::string_view kDark = "#1b1b1b";
constexpr std::string_view kPink = "#F07AAE";

constexpr std::string_view kBackgroundPaint = "fill=\"#fff\"";
constexpr std::string_view kMarkPaint = "fill=\"#000\"";
constexpr std::string_view kRingPaint = "fill=\"none\" stroke=\"#F07AAE\" stroke-width=\"2.4\"";
constexpr std::string_view kFramePaint = "fill=\"none\" stroke=\"#F07AAE\" stroke-width=\"2.5\"";
constexpr std::string_view kInfoFramePaint = "fill=\"none\" stroke=\"#F07AAE\" stroke-width=\"2\"";
constexpr std::string_view kBandPaint = "fill=\"#F07AAE\" fill-opacity=\"0.18\"";
constexpr std::string_view kShadingPaint = "fill=\"#F07AAE\" fill-opacity=\"0.07\"";
constexpr std::string_view kBoxPaint = "fill=\"none\" stroke=\"#F07AAE\" stroke-width=\"1.6\"";
constexpr std::string_view kCodeBoxPaint = "fill=\"none\" stroke=\"#1b1b1b\" stroke-width=\"3\"";
constexpr std::string_view kDiscPaint = "fill=\"#1b1b1b\"";

// Rounded corners of frames, bands and boxes (pixels).
constexpr double kCorner = 6.0;
// Height of a title band; the title's baseline 28 px below the band's top.
constexpr double kBandHeight = 40.0;
constexpr double kTitleBaseline = 28.0;
// Write-in boxes: 40 px tall, 52 px below the frame's top, 4 px narrower than a column.
constexpr double kBoxHeight = 40.0;
constexpr double kBoxOffset = 52.0;
constexpr double kBoxGap = 4.0;
// Ring labels scale with the ring: sizes at R = 18.5 for one and two
// characters, and the baseline at 0.36 of the size below the centre.
constexpr double kLabelRadius = 18.5;
constexpr double kOneCharSize = 19.0;
constexpr double kTwoCharSize = 14.0;
constexpr double kLabelDrop = 0.36;
// Side labels of class and section rings: right of the ring, on its row.
constexpr double kSideLabelDx = 32.0;
constexpr double kTextDrop = 8.0;
// Answer blocks: the question number ends 50 px right of the frame; the
// subject line sits 70 px below the frame's top; shading is inset 10 px.
constexpr double kNumberRight = 50.0;
constexpr double kSubjectDrop = 70.0;
constexpr double kSubjectDx = 10.0;
constexpr std::size_t kSubjectDots = 22;
constexpr double kShadingInset = 10.0;
// Information box lines: 20 px in, the first 40 px down, then 36 px apart.
constexpr double kInfoInset = 20.0;
constexpr double kInfoFirst = 40.0;
constexpr double kInfoStep = 36.0;

constexpr std::string_view kInstruction =
    "Yalnızca yumuşak kurşun kalem kullanın. Yuvarlakları taşırmadan tamamen doldurun; düzeltmede iyice silin.";
constexpr std::string_view kExamDate = "  Tarih: ...... / ...... / ..........";
constexpr std::string_view kFooter = "Kavrin · Tellan";

const TextStyle kTitleStyle{22, 700, Anchor::Middle, kPink};

void ring(std::string& out, SheetPoint centre, double radius, std::string_view value) {
    svg::circle(out, centre.x, centre.y, radius, kRingPaint);
    const std::size_t length = svg::character_count(value);
    const double size = (length == 2 ? kTwoCharSize : kOneCharSize) * radius / kLabelRadius;
    const std::string_view label = length <= 2 ? value : std::string_view{};
    svg::text(out, centre.x, centre.y + kLabelDrop * size, {size, std::nullopt, Anchor::Middle, kPink}, label);
}

void header(std::string& out, const SheetLayout& sheet) {
    svg::text(out, 170, 120, {52, 800, Anchor::Start, kDark}, "KAVRİN");
    svg::text(out, 400, 120, {40, 600, Anchor::Start, kPink}, sheet.subtitle);
    svg::text(out, 170, 170, {23, 400, Anchor::Start, kDark}, kInstruction);
    svg::rect(out, 2040, 70, 300, 70, kCorner, kCodeBoxPaint);
    svg::text(out, 2190, 118, {32, 800, Anchor::Middle, kDark}, sheet.code);

    const TextStyle legend{22, 600, Anchor::Start, kDark};
    svg::text(out, 170, 232, legend, "Doğru:");
    svg::circle(out, 262, 224, sheet.ring_radius, kDiscPaint);
    svg::text(out, 310, 232, legend, "Yanlış:");
    constexpr std::array<std::pair<double, std::string_view>, 3> kWrongMarks = {
        {{410, "✓"}, {460, "✗"}, {510, "–"}}};
    for (const auto& [cx, mark] : kWrongMarks) {
        svg::circle(out, cx, 224, sheet.ring_radius, kRingPaint);
        svg::text(out, cx, 232, {24, 700, Anchor::Middle, kDark}, mark);
    }

    std::string exam(sheet.exam_label);
    exam.append(sheet.exam_dots, '.');
    exam += kExamDate;
    svg::text(out, 1110, 232, {22, 400, Anchor::Start, kDark}, exam);
}

void marks(std::string& out, const SheetLayout& sheet) {
    for (std::uint32_t k = 0; k < sheet.mark_count; ++k)
        svg::rect(out, kMarkLeft, kMarkTop + sheet.pitch * k, kMarkWidth, kMarkHeight, std::nullopt, kMarkPaint);
}

void frame_and_title(std::string& out, const SheetBlock& block) {
    const SheetRect& f = block.frame;
    svg::rect(out, f.x, f.y, f.w, f.h, kCorner, kFramePaint);
    svg::rect(out, f.x, f.y, f.w, kBandHeight, kCorner, kBandPaint);
    svg::text(out, f.x + f.w / 2, f.y + kTitleBaseline, kTitleStyle, block.title);
}

// Name and number blocks: a write-in box over every column, then the rings
// column by column, each column from the top down.
void write_in_block(std::string& out, const SheetBlock& block, double radius) {
    frame_and_title(out, block);
    const RingGrid& grid = block.grid;
    const double box_width = grid.col_step - kBoxGap;
    for (std::uint32_t col = 0; col < grid.cols; ++col) {
        const double cx = grid.centre(col, 0).x;
        svg::rect(out, cx - box_width / 2, block.frame.y + kBoxOffset, box_width, kBoxHeight, kCorner, kBoxPaint);
    }
    for (std::uint32_t col = 0; col < grid.cols; ++col)
        for (std::uint32_t row = 0; row < grid.rows; ++row) ring(out, grid.centre(col, row), radius, block.values[row]);
}

void booklet_block(std::string& out, const SheetBlock& block, double radius) {
    frame_and_title(out, block);
    for (std::uint32_t col = 0; col < block.grid.cols; ++col)
        ring(out, block.grid.centre(col, 0), radius, block.values[col]);
}

// Class and section blocks: ring, label and side label row by row; only the
// class block writes its values beside the rings.
void column_block(std::string& out, const SheetBlock& block, double radius) {
    frame_and_title(out, block);
    const bool side_values = block.kind == BlockKind::Class;
    for (std::uint32_t row = 0; row < block.grid.rows; ++row) {
        const SheetPoint centre = block.grid.centre(0, row);
        ring(out, centre, radius, block.values[row]);
        svg::text(out, centre.x + kSideLabelDx, centre.y + kTextDrop, {22, 400, Anchor::Start, kDark},
                  side_values ? block.values[row] : std::string_view{});
    }
}

void info_block(std::string& out, const SheetBlock& block, std::span<const std::string_view> lines) {
    const SheetRect& f = block.frame;
    svg::rect(out, f.x, f.y, f.w, f.h, kCorner, kInfoFramePaint);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int weight = i + 1 == lines.size() ? 700 : 400;
        svg::text(out, f.x + kInfoInset, f.y + kInfoFirst + kInfoStep * static_cast<double>(i),
                  {21, weight, Anchor::Start, kDark}, lines[i]);
    }
}

void answers_block(std::string& out, const SheetBlock& block, const SheetLayout& sheet) {
    frame_and_title(out, block);
    const SheetRect& f = block.frame;
    svg::text(out, f.x + f.w / 2 + kSubjectDx, f.y + kSubjectDrop, {20, 400, Anchor::Middle, kPink},
              std::string(kSubjectDots, '.'));
    const RingGrid& grid = block.grid;
    for (std::uint32_t row = 0; row < grid.rows; ++row) {
        const std::uint32_t question = row + 1;
        const double cy = grid.centre(0, row).y;
        if (question % 2 == 0)
            svg::rect(out, f.x + kShadingInset, cy - sheet.pitch / 2, f.w - 2 * kShadingInset, sheet.pitch,
                      std::nullopt, kShadingPaint);
        svg::text(out, f.x + kNumberRight, cy + kTextDrop, {21, 700, Anchor::End, kPink}, std::to_string(question));
        for (std::uint32_t col = 0; col < grid.cols; ++col)
            ring(out, grid.centre(col, row), sheet.ring_radius, block.values[col]);
    }
}

void block(std::string& out, const SheetBlock& b, const SheetLayout& sheet) {
    switch (b.kind) {
        case BlockKind::Name:
        case BlockKind::Number: write_in_block(out, b, sheet.ring_radius); break;
        case BlockKind::Booklet: booklet_block(out, b, sheet.ring_radius); break;
        case BlockKind::Class:
        case BlockKind::Section: column_block(out, b, sheet.ring_radius); break;
        case BlockKind::Info: info_block(out, b, sheet.info_lines); break;
        case BlockKind::Answers: answers_block(out, b, sheet); break;
        case BlockKind::Notes: frame_and_title(out, b); break;
    }
}

}  // namespace

std::string draw_blank_form(const SheetLayout& sheet) {
    std::string out(kSvgOpen);
    svg::rect(out, 0, 0, kSheetWidth, kSheetHeight, std::nullopt, kBackgroundPaint);
    header(out, sheet);
    marks(out, sheet);
    for (const SheetBlock& b : sheet.blocks) block(out, b, sheet);
    if (sheet.footer) svg::text(out, 2400, 3448, {20, 400, Anchor::End, kDark}, kFooter);
    out += "</svg>";
    return out;
}

}  // namespace kavrin::forms
