// Job summaries, the job list and answer keys.

#include <gtest/gtest.h>

#include "jobs/job_files.hpp"
#include "jobs/job_commands.hpp"
#include "jobs/job_summary.hpp"
#include "test_files.hpp"

namespace kavrin::jobs {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Writes a job's folder and `islem.json` directly.
void put_job(JobStore& store, const std::string& id, std::int64_t updated_at,
             std::map<std::uint64_t, PageBrief> pages = {{1, {"f", true, 0}}}, std::size_t runs = 0) {
    // The page map defaults to one page so that list_jobs, which skips jobs without pages, shows
    // the job. Runs default to none.
    JobMeta meta;
    meta.id = id;
    meta.name = "iş " + id;
    meta.created_at = 10;
    meta.updated_at = updated_at;
    meta.pages = std::move(pages);
    // Every run is a copy of one placeholder run, because only their count matters to the
    // summaries.
    meta.runs.resize(runs, Run{1, "adf", std::nullopt, 1});
    // The folder is made first because adopt_folder takes only an existing folder that has no
    // metadata yet.
    fs::create_directories(store.root() / id);
    ASSERT_TRUE(store.adopt_folder(meta));
}

// On bad text it records a test failure and returns a default value, so the calling test keeps
// running.
json::Value parsed(const std::string& text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : json::Value{};
}

std::vector<std::string> listed_ids(const JobStore& store) {
    std::vector<std::string> ids;
    for (const auto& summary : list_jobs(store)) ids.push_back(summary.id);
    return ids;
}

// The key as the page receives it: null, or compact with members by name.
std::string key_text(const JobStore& store, const std::string& id) {
    auto key = get_key(store, id);
    EXPECT_TRUE(key) << key.error().message();
    // A refusal and a stored key of JSON null both print as "null". The refusal has already been
    // reported by the EXPECT above.
    if (!key || !key->has_value()) return "null";
    std::string out;
    // Objects are written with members sorted by name and no spaces, which is the form the
    // round-trip test compares.
    json::write_compact_by_name(out, **key);
    return out;
}

// Pages 1 and 3 carry 2 and 1 issues, so issues is 3. Page 2 is the only page not ok, so failed is
// 1. Forms are the distinct non-null names, sorted, so page 4 adds none. Runs is the length of the
// run vector.
TEST(JobSummary, CountsPagesFailuresIssuesFormsAndRuns) {
    JobMeta meta;
    meta.id = "5";
    meta.name = "Deneme";
    meta.created_at = 100;
    meta.updated_at = 200;
    meta.runs.resize(2);
    meta.pages = {{1, {"b", true, 2}}, {2, {"a", false, 0}}, {3, {"b", true, 1}}, {4, {std::nullopt, true, 0}},
                  {5, {"ab", true, 0}}};
    const JobSummary summary = JobSummary::from_meta(meta);
    EXPECT_EQ(summary.to_json(),
              R"({"id":"5","name":"Deneme","created_at":100,"updated_at":200,"pages":5,"failed":1,"issues":3,)"
              R"("forms":["a","ab","b"],"runs":2,"has_key":false,"evaluation":null})");
    // A default meta gives zeros, an empty name and no forms. from_meta alone leaves has_key false
    // and evaluation null, because both come from the key file.
    JobMeta empty;
    empty.id = "6";
    EXPECT_EQ(JobSummary::from_meta(empty).to_json(),
              R"({"id":"6","name":"","created_at":0,"updated_at":0,"pages":0,"failed":0,"issues":0,)"
              R"("forms":[],"runs":0,"has_key":false,"evaluation":null})");
}

TEST(JobList, ListsOnlyJobsWithPagesNewestFirst) {
    TempDir dir;
    JobStore store(dir.path() / "taramalar");
    // A root folder that does not exist yet yields an empty list rather than an error.
    EXPECT_TRUE(list_jobs(store).empty());  // no root folder

    put_job(store, "1", 100);
    put_job(store, "2", 300);
    put_job(store, "3", 200);
    // This job is left out for having no pages, even though its time is the newest.
    put_job(store, "4", 400, {});  // an empty page map
    // The folder name 12a is not a valid id, so this folder is skipped even though its islem.json
    // is whole. 77 is a file, 88 has no metadata and 99 does not parse, so none of these is listed
    // either.
    fs::create_directories(store.root() / "12a" );
    write_file(store.root() / "12a" / "islem.json", read_file(store.root() / "1" / "islem.json"));
    write_file(store.root() / "77", "a file");
    fs::create_directories(store.root() / "88");  // no islem.json
    fs::create_directories(store.root() / "99");
    write_file(store.root() / "99" / "islem.json", "{\"id\":");  // damaged
    // Jobs are listed newest updated_at first: 300, 200, 100.
    EXPECT_EQ(listed_ids(store), (std::vector<std::string>{"2", "3", "1"}));
}

// All four jobs share updated_at 500. The list must therefore equal the directory iteration order
// exactly, which holds only if jobs with equal times keep the order in which their folders were
// read.
TEST(JobList, EqualTimesKeepTheFolderOrderAndTheStoredIdCounts) {
    TempDir dir;
    JobStore store(dir.path());
    for (const char* id : {"11", "22", "33", "44"}) put_job(store, id, 500);
    // The folder 44 holds the metadata of another id: that id is listed.
    JobMeta other = *store.load("44");
    other.id = "4444";
    write_file(store.root() / "44" / "islem.json", other.to_pretty_json());
    std::vector<std::string> folder_order;
    // The expected order is taken from the file system itself, since the test cannot know
    // directory order in advance.
    for (const auto& entry : fs::directory_iterator(store.root())) {
        const std::string name = entry.path().filename().string();
        folder_order.push_back(name == "44" ? "4444" : name);
    }
    // The summary's id comes from the stored metadata, not from the folder name, so folder 44
    // lists as 4444.
    EXPECT_EQ(listed_ids(store), folder_order);
}

// has_key is true whenever anahtar.json parses as one JSON value, whatever its shape. evaluation
// is the summary member only when that member is an object. Text that does not parse, including
// text with trailing content, counts as no key.
TEST(AnswerKey, FillsHasKeyAndEvaluation) {
    const struct {
        const char* what;
        std::optional<std::string> file;  // none: no key file
        bool has_key;
        std::string evaluation;
    } cases[] = {
        {"no key", std::nullopt, false, "null"},
        {"summary object", R"({"summary":{"students":3,"avg_puan":71.5,"scale":100},"forms":{}})", true,
         R"({"avg_puan":71.5,"scale":100,"students":3})"},
        {"summary null", R"({"summary":null})", true, "null"},
        {"summary not an object", R"({"summary":[1]})", true, "null"},
        {"no summary", R"({"forms":{}})", true, "null"},
        {"only null", "null", true, "null"},
        {"an array", "[1,2]", true, "null"},
        {"summary repeated keeps the last", R"({"summary":{"a":1},"summary":{"b":2}})", true, R"({"b":2})"},
        {"not JSON", "{\"summary\":", false, "null"},
        {"torn by trailing text", "{} {}", false, "null"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        JobStore store(dir.path());
        put_job(store, "9", 1);
        // When c.file is empty, no key file is written at all.
        if (c.file) write_file(store.root() / "9" / "anahtar.json", *c.file);
        const std::vector<JobSummary> list = list_jobs(store);
        ASSERT_EQ(list.size(), 1u) << c.what;
        EXPECT_EQ(list[0].has_key, c.has_key) << c.what;
        std::string evaluation;
        // The evaluation member is taken out of the summary's JSON and written alone, so only its
        // own text is compared. Its members come out sorted by name (avg_puan, scale, students).
        json::write_value(evaluation, *parsed(list[0].to_json()).find("evaluation"));
        EXPECT_EQ(evaluation, c.evaluation) << c.what;
    }
}

// save_key writes anahtar.json with two-space indents and members sorted by name at every depth,
// including objects inside arrays. Numbers keep their text, so 1e3 stays 1e3, and the key ç sorts
// after every ASCII key.
TEST(AnswerKey, SaveAndGetRoundTripWithMembersByName) {
    TempDir dir;
    JobStore store(dir.path());
    put_job(store, "9", 1);
    // A job without anahtar.json gives a successful null key, not an error.
    EXPECT_EQ(key_text(store, "9"), "null");

    const json::Value key = parsed(
        R"({"summary":{"students":2,"avg_puan":50.25},"Z":[],"a":{"z":1,"b":{}},"ç":"Türkçe","b":[{"y":1,"x":2}],"n":1e3})");
    EXPECT_TRUE(save_key(store, "9", key));
    EXPECT_EQ(read_file(store.root() / "9" / "anahtar.json"),
              "{\n"
              "  \"Z\": [],\n"
              "  \"a\": {\n"
              "    \"b\": {},\n"
              "    \"z\": 1\n"
              "  },\n"
              "  \"b\": [\n"
              "    {\n"
              "      \"x\": 2,\n"
              "      \"y\": 1\n"
              "    }\n"
              "  ],\n"
              "  \"n\": 1e3,\n"
              "  \"summary\": {\n"
              "    \"avg_puan\": 50.25,\n"
              "    \"students\": 2\n"
              "  },\n"
              "  \"ç\": \"Türkçe\"\n"
              "}");
    // get_key reads back the same members in the same sorted order, without spaces.
    EXPECT_EQ(key_text(store, "9"),
              R"({"Z":[],"a":{"b":{},"z":1},"b":[{"x":2,"y":1}],"n":1e3,"summary":{"avg_puan":50.25,"students":2},"ç":"Türkçe"})");
    // Saving a key does not change the job.
    EXPECT_EQ(store.load("9")->updated_at, 1);

    // Saving JSON null still leaves a key file. get_key then returns null, yet has_key stays true
    // because the file exists and parses.
    EXPECT_TRUE(save_key(store, "9", parsed("null")));
    EXPECT_EQ(key_text(store, "9"), "null");
    EXPECT_EQ(list_jobs(store)[0].has_key, true);
}

TEST(AnswerKey, RefusalsOfGetAndSave) {
    TempDir dir;
    JobStore store(dir.path());
    put_job(store, "9", 1);
    fs::create_directories(store.root() / "8");  // a folder without islem.json
    write_file(store.root() / "9" / "anahtar.json", "{\"a\":");

    // The id is checked before any file is touched, for both reading and saving.
    EXPECT_EQ(get_key(store, "9a").error().message(), kInvalidJobId);
    EXPECT_EQ(save_key(store, "9a", json::Value{}).error().message(), kInvalidJobId);
    // For get_key a damaged key file is an error carrying the parser's message, while list_jobs
    // treats the same kind of file as no key.
    EXPECT_EQ(get_key(store, "9").error().message().rfind("EOF while parsing", 0), 0u);
    // get_key needs no metadata: a folder without islem.json simply has no key. save_key, below,
    // refuses that folder as not a job.
    EXPECT_EQ(key_text(store, "8"), "null");
    EXPECT_EQ(save_key(store, "8", json::Value{}).error().message(), kJobNotFound);
    // The refused save created no file.
    EXPECT_FALSE(fs::exists(store.root() / "8" / "anahtar.json"));
    // A damaged key file is overwritten by the next save.
    EXPECT_TRUE(save_key(store, "9", parsed(R"({"summary":{}})")));
    EXPECT_EQ(key_text(store, "9"), R"({"summary":{}})");
}

}  // namespace
}  // namespace kavrin::jobs
