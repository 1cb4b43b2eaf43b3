/*
 * Checks that a fast writer, which copies a stored page record's JSON text straight into the page
 * list, agrees with the full path of parsing the record, placing its image paths in the job folder
 * and serializing it again. Each test runs the same text through full_entry and entry_as_written.
 * When the fast writer produces an entry, it must equal the full one byte for byte, and whenever
 * the full reader refuses a record, the fast writer must produce nothing. The fast writer may also
 * give back texts the full reader accepts, such as other member orders or spacing, and the first
 * test fixes exactly which ones it takes.
 */
#include "jobs/page_list_entry.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "jobs/job_files.hpp"
#include "jobs/page_record.hpp"
#include "test_records.hpp"

namespace kavrin::jobs {
namespace {

using omr::CellStatus;
using test::cell;

// Both writers resolve image and control paths against this same folder, so their outputs can be
// compared directly.
const std::filesystem::path kJobFolder = "/veri/taramalar/17";

// The entry as the full reader makes it (read_page_file, then the list's
// writer), or none when it refuses the record.
std::optional<std::string> full_entry(std::string_view text) {
    // Reading and serializing get the same CellMeasures value, matching what the straight writer
    // is compared against.
    auto page = StoredPage::from_json(text, omr::CellMeasures::Left);
    if (!page) return std::nullopt;
    page->result.image = page_file_in_job(kJobFolder, page->result.image);
    // The control path is optional, so it is rewritten only when present, and a null control is
    // written as null.
    if (page->result.control) page->result.control = page_file_in_job(kJobFolder, *page->result.control);
    std::string out;
    page->serialize(out, omr::CellMeasures::Left);
    return out;
}

// The entry as written straight from the text, or none when it gives the text back.
std::optional<std::string> entry_as_written(std::string_view text) {
    // The buffer starts with a list opener, as the list being built would. The check below can
    // then see that a given-back text left nothing behind, and the opener is cut off before the
    // entry is returned.
    std::string out = "[";
    if (!write_list_entry_as_written(out, text, kJobFolder)) {
        EXPECT_EQ(out, "[") << "a text given back leaves the list as it was";
        return std::nullopt;
    }
    return out.substr(1);
}

// Adds scores and a region to a cell made by test::cell, so the records carry measurement numbers
// for both writers to copy.
omr::Cell measured(omr::Cell one, std::vector<float> scores, std::optional<std::array<float, 4>> region) {
    one.scores = std::move(scores);
    one.region = region;
    return one;
}

// A read page as the program stores it, small.
StoredPage read_page() {
    // The image and control paths lie outside kJobFolder, so the entry depends on how
    // page_file_in_job places them in the job.
    StoredPage page = test::stored_page("17", 3, "/eski/yer/17/sayfa-003.jpg", "lgs-20",
                                        {measured(cell(0, CellStatus::Ok, "A"), {60.0f, 0.1f}, std::array{1.0f, 2.5f, 3.0f, 4.0f}),
                                         measured(cell(1, CellStatus::Blank), {12.0f, 1e-5f}, std::nullopt)});
    page.result.control = "/eski/yer/17/sayfa-003-kontrol.jpg";
    // One correction, so the edited list is written non-empty.
    page.edited = {"cevap:1"};
    return page;
}

// Each case is first accepted by the full reader; straight then says whether the fast writer must
// produce the same entry or must give the text back.
TEST(PageListEntry, RecordsAsTheProgramWritesThemGiveTheFullReadersEntry) {
    StoredPage failed = test::stored_page("17", 4, kJobFolder / "sayfa-004.jpg", nullptr);
    failed.result.error = "Görüntü açılamadı: \"bozuk\"";  // an escape: the full reader's
    StoredPage turkish = read_page();
    turkish.result.sheet->fields.push_back({"ad", omr::FieldKind::Columns,
                                            {measured(cell(0, CellStatus::Multi, "Ş"), {1e-30f, 3.4e38f}, std::nullopt),
                                             measured(cell(1, CellStatus::Doubtful, "ğ"), {}, std::nullopt)}, {}});
    StoredPage no_fields = read_page();
    no_fields.result.sheet->fields.clear();
    no_fields.result.sheet->threshold = 0.123456789f;
    no_fields.edited.clear();
    StoredPage empty_field = read_page();
    empty_field.result.sheet->fields[0].cells.clear();
    empty_field.result.sheet->fields[0].kind = omr::FieldKind::Choice;
    empty_field.result.control.reset();
    StoredPage stays = read_page();
    // One path already inside the job folder and one bare file name, the two forms the placement
    // may leave as they are.
    stays.result.image = (kJobFolder / "sayfa-003.jpg").string();
    stays.result.control = "sayfa-003-kontrol.jpg";
    StoredPage wide = read_page();
    // 18446744073709551615 is the largest u64 and 4294967295 the largest u32; both must come
    // through with all their digits.
    wide.result.page = 18446744073709551615u;
    wide.result.sheet->width = 4294967295u;
    wide.result.sheet->millis = 18446744073709551615u;
    const auto with_cells = [](std::vector<omr::Cell> cells) {
        StoredPage page = read_page();
        page.result.sheet->fields[0].cells = std::move(cells);
        return page;
    };
    // Indices starting at 41 rather than 0 are still taken straight, but skipping and backwards
    // show that each index must be one more than the one before.
    const StoredPage from_far = with_cells({cell(41, CellStatus::Ok, "AB"), cell(42, CellStatus::Multi, "ÇĞİ"),
                                            cell(43, CellStatus::Doubtful, ""), cell(44, CellStatus::Blank)});
    const StoredPage skipping = with_cells({cell(1, CellStatus::Ok, "A"), cell(3, CellStatus::Ok, "B")});
    const StoredPage backwards = with_cells({cell(2, CellStatus::Ok, "A"), cell(1, CellStatus::Ok, "B")});
    // The index after 18446744073709551615 would wrap to 0, so this pair must not count as
    // consecutive and is given back, while at_largest ends exactly at the largest value and is
    // taken.
    const StoredPage past_largest = with_cells({cell(18446744073709551615u, CellStatus::Ok), cell(0, CellStatus::Ok)});
    const StoredPage at_largest = with_cells({cell(18446744073709551614u, CellStatus::Ok), cell(18446744073709551615u, CellStatus::Blank)});

    const struct {
        const char* what;
        std::string text;
        bool straight;  // written without the full reader
    } cases[] = {
        {"a read page", read_page().to_json(), true},
        {"a page with Turkish values and tiny and huge scores", turkish.to_json(), true},
        {"a sheet without fields, no corrections", no_fields.to_json(), true},
        {"a field without cells, no review image", empty_field.to_json(), true},
        {"paths already in the job or bare names", stays.to_json(), true},
        {"the largest integers", wide.to_json(), true},
        {"a record stored without its list of corrections", read_page().result.to_json(), true},
        {"white space around", " \n" + read_page().to_json() + "\r\n\t", true},
        {"cells from a large index, values of several letters and empty", from_far.to_json(), true},
        {"cells up to the largest index", at_largest.to_json(), true},
        {"cells whose indices skip one", skipping.to_json(), false},
        {"cells whose indices go down", backwards.to_json(), false},
        {"cells past the largest index", past_largest.to_json(), false},
        {"an escape in a text", failed.to_json(), false},
        {"white space inside", R"({"session": "17","page":1,"image":"i","form_confident":true})", false},
        {"members in another order",
         R"({"page":1,"session":"17","image":"i","control":null,"form":null,"form_confident":false,)"
         R"("sheet":null,"error":null,"edited":[]})",
         false},
        {"an older sheet without marks_expected and size",
         R"({"session":"17","page":1,"image":"i","control":null,"form":"f","form_confident":true,"sheet":)"
         R"({"threshold":30.0,"marks_found":40,"fields":[],"millis":1},"error":null,"edited":[]})",
         false},
        {"a status as an object",
         R"({"session":"17","page":1,"image":"i","control":null,"form":"f","form_confident":true,"sheet":)"
         R"({"threshold":30.0,"marks_found":40,"marks_expected":40,"marks_matched":40,"fields":[{"name":"a",)"
         R"("kind":"choice","cells":[{"index":0,"value":null,"status":{"ok":null},"scores":[],"region":null}]}],)"
         R"("millis":1,"width":1,"height":1},"error":null,"edited":[]})",
         false},
        {"a page number -0",
         R"({"session":"17","page":-0,"image":"i","control":null,"form":null,"form_confident":false,)"
         R"("sheet":null,"error":null,"edited":[]})",
         false},
        {"a threshold written otherwise",
         R"({"session":"17","page":1,"image":"i","control":null,"form":"f","form_confident":true,"sheet":)"
         R"({"threshold":3.05e1,"marks_found":40,"marks_expected":40,"marks_matched":40,"fields":[],)"
         R"("millis":1,"width":1,"height":1},"error":null,"edited":[]})",
         true},
        {"a score below the smallest f32",
         R"({"session":"17","page":1,"image":"i","control":null,"form":"f","form_confident":true,"sheet":)"
         R"({"threshold":30.0,"marks_found":40,"marks_expected":40,"marks_matched":40,"fields":[{"name":"a",)"
         R"("kind":"choice","cells":[{"index":0,"value":null,"status":"ok","scores":[1e-99],"region":null}]}],)"
         R"("millis":1,"width":1,"height":1},"error":null,"edited":[]})",
         false},
    };
    // The full reader must accept every case, so a given-back text is never mistaken for a refused
    // one.
    for (const auto& c : cases) {
        const std::optional<std::string> full = full_entry(c.text);
        ASSERT_TRUE(full) << c.what;
        const std::optional<std::string> straight = entry_as_written(c.text);
        EXPECT_EQ(straight.has_value(), c.straight) << c.what;
        if (straight) {
            // Entries are compared only when the fast writer produced one; a given-back case has
            // nothing to compare.
            EXPECT_EQ(*straight, *full) << c.what;
        }
    }
}

// Each case breaks one rule of the record format, mostly by changing a good record in one place,
// and both writers must produce nothing.
TEST(PageListEntry, RefusesWhatTheFullReaderRefuses) {
    const std::string page = read_page().to_json();
    // Only the first occurrence is replaced; if the fragment is missing, the expectation names it
    // before replace throws on npos.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = page;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut short", page.substr(0, page.size() - 1)},
        {"trailing characters", page + "{}"},
        {"a score beyond f32", replaced("60.0", "3.5e38")},
        {"a score null", replaced("60.0", "null")},
        {"a score 01", replaced("60.0", "01")},
        {"a score 1.", replaced("60.0", "1.")},
        {"a score -", replaced("60.0", "-")},
        {"a score with an empty exponent", replaced("60.0", "6e")},
        {"a region of three", replaced("[1.0,2.5,3.0,4.0]", "[1.0,2.5,3.0]")},
        {"a region of five", replaced("[1.0,2.5,3.0,4.0]", "[1.0,2.5,3.0,4.0,5.0]")},
        {"an unknown status", replaced(R"("status":"ok")", R"("status":"okay")")},
        {"an unknown kind", replaced(R"("kind":"answers")", R"("kind":"answer")")},
        {"a page beyond u64", replaced(R"("page":3)", R"("page":18446744073709551616)")},
        {"a page 3.0", replaced(R"("page":3)", R"("page":3.0)")},
        {"a width beyond u32", replaced(R"("width":2480)", R"("width":4294967296)")},
        {"a control character in a text", replaced(R"("value":"A")", "\"value\":\"\x01\"")},
        {"broken UTF-8 in a text", replaced(R"("value":"A")", "\"value\":\"\xC3\"")},
        {"an overlong UTF-8 sequence", replaced(R"("value":"A")", "\"value\":\"\xC0\xAF\"")},
        {"a trailing comma in a list", replaced(R"(["cevap:1"])", R"(["cevap:1",])")},
        {"a form_confident as text", replaced(R"("form_confident":true)", R"("form_confident":"true")")},
        {"an array", "[]"},
    };
    // A refused record may not appear as a straight entry, even when it only differs from a good
    // one by a byte or two.
    for (const auto& c : cases) {
        EXPECT_FALSE(full_entry(c.text)) << c.what;
        EXPECT_FALSE(entry_as_written(c.text)) << c.what;
    }
}

// Every byte of a record changed into each of these, and every cut: what is
// written straight is what the full reader writes, and nothing it refuses.
TEST(PageListEntry, NoChangedByteIsTakenOtherwiseThanByTheFullReader) {
    // Each byte is replaced by every candidate, and the record is also cut at every length,
    // covering far more texts than the hand-written cases.
    const std::string page = read_page().to_json();
    // The empty string deletes the byte, and the last candidate is a valid two-byte UTF-8 letter,
    // so a byte can grow into a multibyte character.
    const std::string replacements[] = {"", "x", "0", "9", "-", ".", "e", ",", "\"", "\\", "}", "]", "[", " ",
                                        "null", "\xC3\xA7"};
    std::size_t straight = 0;
    for (std::size_t at = 0; at <= page.size(); ++at) {
        for (const std::string& replacement : replacements) {
            // The suffix starts after the replaced byte; at at == page.size() the min makes it
            // empty, so the candidate is appended to the whole record.
            const std::string text = page.substr(0, at) + replacement + page.substr(std::min(at + 1, page.size()));
            const std::optional<std::string> written = entry_as_written(text);
            if (!written) continue;
            ++straight;
            // Both sides are optionals, so a straight entry for a text the full reader refuses
            // fails here as a mismatch against nullopt.
            EXPECT_EQ(written, full_entry(text)) << text;
        }
        // Cuts run from the empty text up to the record minus its last byte, never the whole
        // record.
        const std::string cut = page.substr(0, at);
        if (entry_as_written(cut)) {
            EXPECT_EQ(entry_as_written(cut), full_entry(cut)) << cut;
        }
    }
    // More straight entries than the record has bytes are required, so the comparisons above
    // cannot pass just because the fast writer gives everything back.
    EXPECT_GT(straight, page.size()) << "changes that keep the program's form are written straight";
}

}  // namespace
}  // namespace kavrin::jobs
