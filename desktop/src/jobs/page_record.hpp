#pragma once
// The records of one page: PageResult, what reading a page gives (the payload
// of `scan-page` and the reply of `reread_page`), and StoredPage, the same
// with the cells corrected by hand: the content of a page file sayfa-NNN.json.
// Both are written compact, every key always in record order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "common/json_write.hpp"
#include "omr/sheet_read.hpp"

namespace kavrin::jobs {

// The largest page record stored or read back. The record of the largest
// form the program reads, every cell with its measures, is about 0.3 MB; a
// record far beyond it was grown by hand or on purpose, and a job of such
// records would make its list a reply of gigabytes.
inline constexpr std::size_t kMaxPageRecordBytes = 2u * 1024u * 1024u;
// The refusal of a record beyond that bound when it is to be stored.
inline constexpr std::string_view kPageRecordTooLarge = "kağıt kaydı çok büyük";

struct PageResult {
    std::string session;  // the job id
    std::uint64_t page = 0;  // from 1
    std::string image;  // full path of sayfa-NNN.jpg
    std::optional<std::string> control;  // full path of sayfa-NNN-kontrol.jpg
    std::optional<std::string> form;
    bool form_confident = false;
    std::optional<omr::SheetRead> sheet;
    std::optional<std::string> error;

    void write_json(std::string& out) const;
    std::string to_json() const;

    bool operator==(const PageResult&) const = default;
};

struct StoredPage {
    PageResult result;
    std::vector<std::string> edited;  // "field:index" entries, kept as the page wrote them

    // Reads a page file's whole text; only white space may surround the object.
    // With CellMeasures::Left the cells' measures are checked but not kept.
    static Result<StoredPage> from_json(std::string_view text, omr::CellMeasures measures = omr::CellMeasures::Kept);
    // Reads an already parsed value, which must be an object.
    static Result<StoredPage> from_value(const json::Value& value);
    static Result<StoredPage> read_value(const json::Value& value, omr::CellMeasures measures);
    // With CellMeasures::Left each field's cells are written as columns of
    // their indices, values and statuses alone (a job's page list, see
    // omr::SheetRead::write_json): not a record that reads back.
    void serialize(std::string& out, omr::CellMeasures measures = omr::CellMeasures::Kept) const;
    std::string to_json() const;

    bool operator==(const StoredPage&) const = default;
};

// The record of a page that nobody has edited, as StoredPage{page, {}}
// writes it, without a copy of the page: the storing thread of a session
// writes one for every page.
std::string record_json(const PageResult& page);
// The page's result as PageResult::write_json writes it, made from a text of
// record_json by cutting its empty `edited` off: a session announces each
// page it stores with the record it wrote, and writing a sheet again would
// cost as much as writing the record.
std::string page_json_of_record(std::string record);

// Writes the key "sheet" with the read result, or null.
void serialize_sheet_entry(json::ObjectWriter& object, const std::optional<omr::SheetRead>& sheet,
                           omr::CellMeasures measures = omr::CellMeasures::Kept);

// Reads an array of read results, in array order.
Result<std::vector<omr::SheetRead>> read_sheet_list(const json::Value& value);

}  // namespace kavrin::jobs
