#include "jobs/page_measures.hpp"

#include <map>
#include <utility>

namespace kavrin::jobs {

bool lacks_measures(const omr::Cell& cell) { return cell.scores.empty() && !cell.region; }

StoredPage keeping_measures(StoredPage incoming, const StoredPage& stored) {
    if (!incoming.result.sheet || !stored.result.sheet) return incoming;
    // Of a field name repeated in the stored page, the first field's cell of
    // an index counts, as the page finds a field by its name.
    std::map<std::pair<std::string_view, std::uint64_t>, const omr::Cell*> kept;
    for (const omr::FieldRead& field : stored.result.sheet->fields)
        for (const omr::Cell& cell : field.cells) kept.emplace(std::pair{std::string_view(field.name), cell.index}, &cell);
    for (omr::FieldRead& field : incoming.result.sheet->fields)
        for (omr::Cell& cell : field.cells) {
            if (!lacks_measures(cell)) continue;
            const auto found = kept.find({field.name, cell.index});
            if (found == kept.end()) continue;
            cell.scores = found->second->scores;
            cell.region = found->second->region;
        }
    return incoming;
}

}  // namespace kavrin::jobs
