// Identification of synthetic sheets among the eight synthetic forms.
//
// The score needs legible printed rings and a correct mark map. Where the
// kit's conditions take either away, the expected outcome is an unconfident
// choice or the form of the timing column, never a confident wrong one:
// black-and-white thresholding erases the pale rings, and the column (each of
// the eight forms has its own pitch) tells the form; marks cropped off the
// page's end leave only the fallback map;
// at 150 dpi, under blur, or with the column running off the left edge (whose
// clipped marks skew the column's slope) the generating form still ranks first
// but may fall short of the confidence rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/image_codec.hpp"
#include "omr/identify.hpp"
#include "omr/read_page.hpp"
#include "sheet_kit.hpp"

namespace kavrin::omr {
namespace {

enum class Expect {
    ConfidentAndRight,  // the generating form, confidently
    Right,              // the generating form, confident or not
    NotConfident,       // any form, never confidently
};

// The page on the page pipeline's road (read_page turns it by 180 degrees once
// when no timing column is found the way it was delivered). Checks the
// identification against `expect`, and that it is never confidently wrong.
void check(const kit::KitCase& kit_case, Expect expect, const std::vector<FormPackageHandle>& forms) {
    SCOPED_TRACE(std::string(kit_case.name) + " variant " + std::to_string(kit_case.variant));
    const Result<kit::Page> page = kit::make_case(kit_case);
    ASSERT_TRUE(page) << page.error().full();
    const PageRead read = read_page(page->image.view(), forms, std::nullopt);
    ASSERT_TRUE(read.form) << read.sheet.error().message();
    const bool right = read.form->id == page->form.id;
    if (read.form_confident) {
        EXPECT_TRUE(right) << "confidently chose " << read.form->id;
    }
    switch (expect) {
        case Expect::ConfidentAndRight:
            EXPECT_TRUE(right) << "chose " << read.form->id;
            EXPECT_TRUE(read.form_confident);
            break;
        case Expect::Right:
            EXPECT_TRUE(right) << "chose " << read.form->id;
            break;
        case Expect::NotConfident:
            EXPECT_FALSE(read.form_confident);
            break;
    }
}

TEST(IdentifyKitSheets, StandardCases) {
    const std::map<std::string_view, Expect> weak = {
        {"black_white", Expect::Right},               {"top_marks_cropped", Expect::NotConfident},
        {"bottom_marks_cropped", Expect::NotConfident}, {"both_ends_cropped", Expect::NotConfident},
        {"clean_150", Expect::Right},                 {"shifted_150", Expect::Right},
        {"letters_in_rings_150", Expect::Right},      {"turned_rotated_150", Expect::Right},
        {"gaussian_blur", Expect::Right},             {"marks_off_left_edge", Expect::Right},
        {"top_marks_off_left_edge", Expect::Right},
        {"everything_mild", Expect::Right},
    };
    const std::vector<FormPackageHandle> forms = kit::make_forms();
    for (const kit::KitCase& kit_case : kit::standard_cases()) {
        const auto found = weak.find(kit_case.name);
        check(kit_case, found == weak.end() ? Expect::ConfidentAndRight : found->second, forms);
    }
}

TEST(IdentifyKitSheets, EveryFormConfidentlyAmongTheEight) {
    const std::vector<FormPackageHandle> forms = kit::make_forms();
    const kit::KitCase conditions[] = {
        {.name = "clean_200", .degrade = {.dpi = 200}, .fill = {.blank_cells = 6, .seed = 201}},
        {.name = "rotated_shifted_300",
         .degrade = {.dpi = 300, .rotation_deg = -1.5, .shift_x = 30.0, .shift_y = -20.0},
         .fill = {.blank_cells = 6, .seed = 202}},
        {.name = "noise_jpeg_200",
         .degrade = {.dpi = 200, .noise_sigma = 8.0, .jpeg_quality = 75, .seed = 7},
         .fill = {.blank_cells = 6, .seed = 203}},
        {.name = "mild_everything_300",
         .degrade = {.dpi = 300,
                     .rotation_deg = 0.7,
                     .shift_x = -12.0,
                     .shift_y = 9.0,
                     .blur = kit::BlurKind::Gaussian,
                     .blur_size = 0.8,
                     .noise_sigma = 6.0,
                     .jpeg_quality = 75,
                     .seed = 31},
         .fill = {.blank_cells = 6, .double_marks = 2, .strays = 2, .seed = 204}},
        {.name = "gray_turned_letters_300",
         .letters_in_rings = true,
         .degrade = {.dpi = 300, .gray = true, .turn_180 = true},
         .fill = {.blank_cells = 6, .seed = 205}},
    };
    for (const kit::KitCase& condition : conditions) {
        for (int variant = 0; variant < kit::kVariantCount; ++variant) {
            kit::KitCase kit_case = condition;
            kit_case.variant = variant;
            check(kit_case, Expect::ConfidentAndRight, forms);
        }
    }
}

// The best form of a list, its best score and its confidence when every form is scored in full.
struct FullChoice {
    std::string id;
    bool confident = false;
    float best = 0.0f;
};

FullChoice score_every_form(const PreparedScan& scan, std::span<const FormPackageHandle> order, ScoredFields fields) {
    std::vector<float> scores;
    for (const FormPackageHandle& form : order) scores.push_back(score_form(scan, form->template_, fields));
    std::vector<std::size_t> ranking(order.size());
    std::iota(ranking.begin(), ranking.end(), std::size_t{0});
    std::stable_sort(ranking.begin(), ranking.end(), [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });
    return {order[ranking[0]]->id, identification_confident(scores[ranking[0]], scores[ranking[1]]),
            scores[ranking[0]]};
}

// Identification leaves forms that surely trail unfinished; its choice and
// confidence must be those of scoring every form in full (with the fields as
// mapped, and when that is not confident, followed across, and when neither
// is, the timing column's form where both leave it to the column), whatever
// the order of the forms (the generating form first, last, or between).
TEST(IdentifyKitSheets, UnfinishedFormsChangeNeitherChoiceNorConfidence) {
    const std::vector<FormPackageHandle> forms = kit::make_forms();
    std::vector<FormPackageHandle> reversed(forms.rbegin(), forms.rend());
    for (const kit::KitCase& kit_case : kit::standard_cases()) {
        SCOPED_TRACE(std::string(kit_case.name) + " variant " + std::to_string(kit_case.variant));
        const Result<kit::Page> page = kit::make_case(kit_case);
        ASSERT_TRUE(page) << page.error().full();
        RgbImage turned = rotate_180(page->image.view());
        Result<PreparedScan> scan = prepare_scan(page->image.view());
        if (!scan) scan = prepare_scan(turned.view());
        if (!scan) continue;
        for (const auto& order : {forms, reversed}) {
            FullChoice full = score_every_form(*scan, order, ScoredFields::AsMapped);
            if (!full.confident) {
                const FullChoice followed = score_every_form(*scan, order, ScoredFields::Followed);
                const std::optional<std::size_t> by_column = form_of_column(*scan, order);
                if (followed.confident) {
                    full = followed;
                } else if (by_column) {
                    const std::string& column_id = order[*by_column]->id;
                    const Result<MarkMap> map = align_marks(*scan, order[*by_column]->template_);
                    if (rings_leave_choice_to_column(full.best) && rings_leave_choice_to_column(followed.best) &&
                        !shows_printed_rings(*scan, order[*by_column]->template_, map ? &*map : nullptr))
                        full = {column_id, true, full.best};
                }
            }
            const Result<FormIdentification> chosen = identify_form(*scan, order, std::nullopt);
            ASSERT_TRUE(chosen);
            EXPECT_EQ(chosen->form->id, full.id);
            EXPECT_EQ(chosen->confident, full.confident);
        }
    }
}

}  // namespace
}  // namespace kavrin::omr
