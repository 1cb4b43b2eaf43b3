// The eight synthetic forms. Each variant is one row of a table: its timing
// column (count, spacing, position), its bubble size and grid spacing, and
// where its four fields sit. The bubble baselines are measured afterwards on
// the kit's own rendering of the blank form, exactly in the disc the reader
// measures, so that printed ring ink and printed letters count.
//
// Every bubble lies between the fifth timing mark and the fifth mark from the
// bottom, so that cropping up to four end marks never cuts a field, and well
// right of the band in which the reader looks for timing marks.

#include <array>
#include <memory>
#include <string>

#include "sheet_kit_internal.hpp"

namespace kavrin::kit {

namespace {

// Share of the bubble radius that the reader measures ink in.
constexpr float kDiscShare = 0.6f;
// Frame of a field around its outermost rings (reference pixels), and the title band above.
constexpr float kFrameMargin = 14.0f;
constexpr float kTitleBand = 44.0f;
// Booklet options stand further apart than grid columns, as on printed sheets.
constexpr double kBookletSpread = 1.5;

struct Spot {
    double x = 0.0;
    double y = 0.0;
};

struct VariantSpec {
    int marks = 0;
    double pitch = 0.0;        // between timing marks
    double first_mark_y = 0.0;
    double mark_x = 0.0;
    double radius = 0.0;
    double col_pitch = 0.0;    // between bubble columns
    double row_pitch = 0.0;    // between bubble rows
    int name_cols = 0;
    Spot name_at;              // centre of the first bubble
    int number_cols = 0;
    Spot number_at;
    Spot booklet_at;
    int questions = 0;
    int answer_blocks = 0;     // the questions run down this many blocks side by side
    Spot answers_at;
    double block_gap = 0.0;    // from one answer block to the next
};

constexpr std::array<VariantSpec, kVariantCount> kVariants = {{
    {60, 50, 240, 120, 20, 48, 50, 20, {360, 440}, 10, {360, 1990}, {1000, 1990}, 40, 2, {1500, 440}, 400},
    {56, 54, 260, 115, 21, 50, 54, 16, {800, 476}, 8, {800, 2150}, {1400, 2150}, 30, 1, {340, 476}, 0},
    {50, 58, 280, 125, 22, 56, 58, 12, {1200, 512}, 7, {360, 512}, {360, 1200}, 24, 1, {360, 1400}, 0},
    {45, 64, 300, 110, 19, 46, 48, 18, {320, 556}, 9, {320, 2050}, {900, 2050}, 36, 3, {1350, 800}, 350},
    {40, 72, 320, 130, 18, 44, 46, 14, {1500, 608}, 6, {1500, 2050}, {2000, 2050}, 40, 2, {340, 608}, 360},
    {35, 84, 330, 120, 20, 50, 52, 10, {360, 666}, 10, {1000, 666}, {1000, 1300}, 20, 1, {1800, 1500}, 0},
    {32, 92, 300, 118, 21, 52, 54, 20, {300, 668}, 11, {1450, 668}, {2150, 668}, 32, 2, {1450, 1350}, 400},
    {30, 100, 280, 122, 22, 54, 56, 8, {1700, 680}, 5, {320, 680}, {700, 680}, 28, 2, {320, 1400}, 400},
}};

// The 29 letters of the Turkish alphabet, in order.
constexpr std::array<std::string_view, 29> kTurkishLetters = {
    "A", "B", "C", "Ç", "D", "E", "F", "G", "Ğ", "H", "I", "İ", "J", "K", "L",
    "M", "N", "O", "Ö", "P", "R", "S", "Ş", "T", "U", "Ü", "V", "Y", "Z"};

float f(double value) { return static_cast<float>(value); }

std::vector<std::string> digits() {
    std::vector<std::string> values;
    for (char c = '0'; c <= '9'; ++c) values.emplace_back(1, c);
    return values;
}

std::vector<std::string> letters(std::size_t count) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < count; ++i) values.emplace_back(std::string(1, static_cast<char>('A' + i)));
    return values;
}

void frame_field(omr::Field& field, double radius) {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const omr::Bubble& b : field.bubbles) {
        x0 = std::min(x0, b.x);
        y0 = std::min(y0, b.y);
        x1 = std::max(x1, b.x);
        y1 = std::max(y1, b.y);
    }
    const float margin = f(radius) + kFrameMargin;
    field.rect = {x0 - margin, y0 - margin - kTitleBand, x1 + margin, y1 + margin};
}

// A grid field with its bubbles listed row by row.
omr::Field grid_field(std::string name, omr::FieldKind kind, int rows, int cols, Spot at, double col_pitch,
                      double row_pitch, std::vector<std::string> values, double radius) {
    omr::Field field;
    field.name = std::move(name);
    field.kind = kind;
    field.rows = static_cast<std::uint64_t>(rows);
    field.cols = static_cast<std::uint64_t>(cols);
    field.values = std::move(values);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            field.bubbles.push_back({static_cast<std::uint64_t>(r), static_cast<std::uint64_t>(c),
                                     f(at.x + c * col_pitch), f(at.y + r * row_pitch), 0.0f});
        }
    }
    frame_field(field, radius);
    return field;
}

omr::Field answers_field(const VariantSpec& v) {
    omr::Field field;
    field.name = "cevaplar";
    field.kind = omr::FieldKind::Answers;
    field.rows = static_cast<std::uint64_t>(v.questions);
    field.cols = 5;
    field.values = letters(5);
    field.first_question = 1;
    const int per_block = (v.questions + v.answer_blocks - 1) / v.answer_blocks;
    for (int r = 0; r < v.questions; ++r) {
        const int block = r / per_block;
        const int row = r % per_block;
        for (int c = 0; c < 5; ++c) {
            field.bubbles.push_back({static_cast<std::uint64_t>(r), static_cast<std::uint64_t>(c),
                                     f(v.answers_at.x + block * v.block_gap + c * v.col_pitch),
                                     f(v.answers_at.y + row * v.row_pitch), 0.0f});
        }
    }
    frame_field(field, v.radius);
    return field;
}

omr::Profile export_profile(const omr::Template& tmpl) {
    omr::Profile profile;
    profile.name = "Sentetik";
    profile.encoding = "windows-1254";
    profile.crlf = true;
    profile.blank = " ";
    profile.multi = "*";
    std::uint64_t start = 0;
    for (const omr::Field& field : tmpl.fields) {
        const std::uint64_t width = omr::cell_count(field);
        profile.columns.push_back({field.name, start, width, {}});
        start += width;
    }
    profile.line_width = start;
    return profile;
}

}  // namespace

omr::FormPackage make_form(int variant, bool letters_in_rings) {
    const int index = ((variant % kVariantCount) + kVariantCount) % kVariantCount;
    const VariantSpec& v = kVariants[static_cast<std::size_t>(index)];
    const std::string id = "sentetik-" + std::to_string(index);

    omr::FormPackage form;
    form.id = id;
    form.name = "Sentetik form " + std::to_string(index);
    form.publisher = "Kavrin deneme";
    form.version = 1;
    omr::Template& tmpl = form.template_;
    tmpl.id = id;
    tmpl.name = form.name;
    tmpl.ref_width = kRefWidth;
    tmpl.ref_height = kRefHeight;
    tmpl.radius = f(v.radius);
    for (int k = 0; k < v.marks; ++k) tmpl.marks.push_back({f(v.mark_x), f(v.first_mark_y + k * v.pitch)});

    tmpl.fields.push_back(grid_field("ogrenci_no", omr::FieldKind::Columns, 10, v.number_cols, v.number_at,
                                     v.col_pitch, v.row_pitch, digits(), v.radius));
    std::vector<std::string> alphabet(kTurkishLetters.begin(), kTurkishLetters.end());
    tmpl.fields.push_back(grid_field("ad_soyad", omr::FieldKind::Columns, static_cast<int>(alphabet.size()),
                                     v.name_cols, v.name_at, v.col_pitch, v.row_pitch, alphabet, v.radius));
    tmpl.fields.push_back(grid_field("kitapcik", omr::FieldKind::Choice, 1, 2, v.booklet_at,
                                     v.col_pitch * kBookletSpread, v.row_pitch, letters(2), v.radius));
    tmpl.fields.push_back(answers_field(v));
    form.profiles.push_back(export_profile(tmpl));

    // Baselines: the reader's disc ink on the blank form as printed.
    const RgbImage blank = render_sheet(form, SheetFill{}, RenderOptions{letters_in_rings, PageGeometry{}});
    const float disc = kDiscShare * tmpl.radius;
    for (omr::Field& field : tmpl.fields)
        for (omr::Bubble& bubble : field.bubbles) bubble.baseline = disc_ink(blank.view(), bubble.x, bubble.y, disc);
    return form;
}

std::vector<omr::FormPackageHandle> make_forms() {
    std::vector<omr::FormPackageHandle> forms;
    for (int variant = 0; variant < kVariantCount; ++variant)
        forms.push_back(std::make_shared<const omr::FormPackage>(make_form(variant)));
    return forms;
}

}  // namespace kavrin::kit
