// The reply of open_job, written in shares for a large job, is the same JSON
// text as one written page after page: {"job": summary, "pages": [...]}; the
// page list is the same without the cells' measures.

#include <gtest/gtest.h>

#include "app/command_handlers.hpp"
#include "common/json_write.hpp"
#include "jobs/job_commands.hpp"
#include "jobs/job_files.hpp"
#include "test_files.hpp"
#include "test_records.hpp"

namespace kavrin::app {
namespace {

std::string written_page_after_page(const jobs::OpenedJob& opened) {
    std::string out;
    json::ObjectWriter object(out);
    opened.job.serialize(object.key("job"));
    json::write_list(object.key("pages"), opened.pages, [](std::string& o, const jobs::StoredPage& page) { page.serialize(o); });
    return out;
}

// A field of the whole reply as the page list writes it: its cells, without
// their "scores" and "region", as columns of indices (the first alone when
// they run one by one), values and statuses (one letter each).
void cells_as_columns(json::Value& field) {
    std::vector<json::Member> members;
    for (json::Member& member : field.members) {
        if (member.key != "cells") {
            members.push_back(std::move(member));
            continue;
        }
        json::Value indices;
        indices.kind = json::Kind::Array;
        json::Value values;
        values.kind = json::Kind::Array;
        json::Value statuses;
        statuses.kind = json::Kind::String;
        bool in_a_run = true;
        for (const json::Value& cell : member.value.items) {
            const json::Value& index = *cell.find("index");
            if (!indices.items.empty() && std::stoull(index.text) != std::stoull(indices.items.back().text) + 1)
                in_a_run = false;
            indices.items.push_back(index);
            values.items.push_back(*cell.find("value"));
            statuses.text += cell.find("status")->text.front();
        }
        if (in_a_run) {
            json::Value first;
            first.kind = json::Kind::Number;
            first.text = indices.items.empty() ? "0" : indices.items.front().text;
            members.push_back({"first", first});
        } else {
            members.push_back({"indices", indices});
        }
        members.push_back({"values", values});
        members.push_back({"statuses", statuses});
    }
    field.members = std::move(members);
}

// The whole reply as the page list must be: every member as it stands but the
// fields' cells, which are columns without measures.
std::string without_cell_measures(const std::string& whole) {
    json::Value reply = json::parse(whole).value();
    for (json::Value& page : reply.members.at(1).value.items) {
        json::Value* sheet = nullptr;
        for (json::Member& member : page.members)
            if (member.key == "sheet") sheet = &member.value;
        if (sheet == nullptr || sheet->kind == json::Kind::Null) continue;
        for (json::Member& member : sheet->members) {
            if (member.key != "fields") continue;
            for (json::Value& field : member.value.items) cells_as_columns(field);
        }
    }
    std::string out;
    json::write_value(out, reply);
    return out;
}

TEST(OpenedJobReply, TheSameTextWhateverTheNumberOfPages) {
    for (const std::uint64_t pages : {0u, 1u, 24u, 26u, 240u}) {
        test::TempDir dir;
        jobs::JobStore store(dir.path() / "taramalar");
        const std::string id = store.create_job(std::string("Deneme")).value().id;
        for (std::uint64_t page = 1; page <= pages; ++page) {
            const auto image = store.root() / id / jobs::page_image_name(page);
            ASSERT_TRUE(store.store_page(id, test::stored_page(id, page, image, page % 7 == 0 ? nullptr : "f",
                                                               {test::cell(page % 5, omr::CellStatus::Ok, "B")})));
        }
        const Reply reply = opened_job_reply(store, id);
        ASSERT_TRUE(reply) << reply.error().message();
        EXPECT_EQ(*reply, written_page_after_page(jobs::open_job(store, id).value())) << pages << " pages";
        const Reply light = opened_job_reply(store, id, PageMeasures::Left);
        ASSERT_TRUE(light) << light.error().message();
        EXPECT_EQ(*light, without_cell_measures(*reply)) << pages << " pages";
        if (pages > 0) {
            EXPECT_EQ(light->find("\"scores\""), std::string::npos);
            EXPECT_EQ(light->find("\"region\""), std::string::npos);
            EXPECT_EQ(light->find("\"cells\""), std::string::npos);
            EXPECT_NE(light->find(R"("values":["B"],"statuses":"o")"), std::string::npos) << *light;
            EXPECT_NE(reply->find("\"scores\":[12.0,0.5]"), std::string::npos);
        }
    }
    test::TempDir dir;
    jobs::JobStore store(dir.path() / "taramalar");
    EXPECT_EQ(opened_job_reply(store, "404").error().message(), jobs::kJobNotFound);
}

// Records the program wrote go into the page list straight from their text,
// the others through the full reader: a list of both, with pages left out
// between them in more than one piece of the list, is the whole reply
// without measures all the same.
TEST(OpenedJobReply, ThePageListOfRecordsInEveryFormIsTheWholeReplyWithoutMeasures) {
    constexpr std::uint64_t kPages = 70;
    test::TempDir dir;
    jobs::JobStore store(dir.path() / "taramalar");
    const std::string id = store.create_job(std::string("Deneme")).value().id;
    const auto file = [&](std::uint64_t page) { return store.root() / id / jobs::page_record_name(page); };
    for (std::uint64_t page = 1; page <= kPages; ++page) {
        const auto image = store.root() / id / jobs::page_image_name(page);
        ASSERT_TRUE(store.store_page(id, test::stored_page(id, page, image, "f", {test::cell(1, omr::CellStatus::Ok, "B")})));
    }
    const auto rewrite = [&](std::uint64_t page, std::string_view from, std::string_view to) {
        std::string text = test::read_file(file(page));
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << text;
        test::write_file(file(page), text.replace(at, from.size(), to));
    };
    const auto image_40 = store.root() / id / jobs::page_image_name(40);
    ASSERT_TRUE(store.store_page(id, test::stored_page(id, 40, image_40, "f",
                                                       {test::cell(1, omr::CellStatus::Ok, "B"),
                                                        test::cell(3, omr::CellStatus::Multi, "CD")})));
    std::string pretty;
    json::write_pretty(pretty, json::parse(test::read_file(file(2))).value(), json::MemberOrder::AsGiven);
    test::write_file(file(2), pretty);
    rewrite(5, R"(,"width":2480,"height":3508)", "");  // an older sheet
    rewrite(6, R"(,"edited":[])", "");  // stored before any correction
    test::write_file(file(7), "{");
    rewrite(31, R"("scores":[12.0,0.5])", R"("scores":[12.0,1e39])");
    std::filesystem::remove(file(33));
    rewrite(34, R"("value":"B")", R"("value":"\u0042")");
    rewrite(kPages, R"("status":"ok")", R"("status":"okay")");

    const Reply whole = opened_job_reply(store, id);
    ASSERT_TRUE(whole) << whole.error().message();
    const Reply light = opened_job_reply(store, id, PageMeasures::Left);
    ASSERT_TRUE(light) << light.error().message();
    EXPECT_EQ(*light, without_cell_measures(*whole));
    EXPECT_NE(light->find(R"("page":69,)"), std::string::npos);
    EXPECT_NE(light->find(R"("indices":[1,3],"values":["B","CD"],"statuses":"om")"), std::string::npos);
    EXPECT_EQ(light->find(R"("page":7,)"), std::string::npos);
    EXPECT_EQ(light->find(R"("page":31,)"), std::string::npos);
}

}  // namespace
}  // namespace kavrin::app
