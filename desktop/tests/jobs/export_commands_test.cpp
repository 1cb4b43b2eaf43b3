/*
 * Tests the export commands that turn read sheets into fixed-width text lines. A form's profile,
 * chosen by index, places each field's cells in columns of a line. preview_lines returns those
 * lines as UTF-8 strings, export_txt encodes and writes them to a file, and save_text writes text
 * behind a UTF-8 byte-order mark. stored_sheets gathers the sheets of a job's stored pages. Writes
 * refuse anything but a regular file and any target inside the program's data folder, and a failed
 * export leaves the old file untouched.
 */
#include "jobs/export_commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "jobs/job_files.hpp"
#include "test_files.hpp"

namespace kavrin::jobs {
namespace {

namespace fs = std::filesystem;
using omr::CellStatus;
using test::read_file;
using test::TempDir;
using test::write_file;

// The program's data folder in these tests: apart from every file written.
const fs::path kDataDir = fs::temp_directory_path() / "kavrin-disa-aktarim-veri";

// As the expected lines show, "ad" fills positions 0 to 4 and "cevap" 6 to 8: "AYŞE", a pad space,
// the gap at 5, "ABC" and a pad at 9 give "AYŞE  ABC ". A blank cell prints as a space and a
// multiply marked one as '*'.
omr::Profile profile(std::string name, std::string encoding, bool crlf, std::uint64_t line_width = 10) {
    omr::Profile p;
    p.name = std::move(name);
    p.line_width = line_width;
    p.encoding = std::move(encoding);
    p.crlf = crlf;
    p.blank = " ";
    p.multi = "*";
    p.columns = {{"ad", 0, 5, {}}, {"cevap", 6, 3, {}}};
    return p;
}

// A registry with one form, "deneme-form", whose profiles are indexed in the order given.
forms::FormRegistry registry(std::vector<omr::Profile> profiles) {
    omr::FormPackage package;
    package.id = "deneme-form";
    package.profiles = std::move(profiles);
    return forms::FormRegistry("/tmp/formlar", {package});
}

// Null becomes a blank cell, "*" a multiply marked one, and any other text a read cell holding
// that value.
omr::FieldRead field(std::string name, std::vector<const char*> values) {
    omr::FieldRead f;
    f.name = std::move(name);
    for (std::size_t i = 0; i < values.size(); ++i) {
        omr::Cell c;
        c.index = i;
        if (values[i] == nullptr) c.status = CellStatus::Blank;
        else if (std::string(values[i]) == "*") c.status = CellStatus::Multi;
        else {
            c.status = CellStatus::Ok;
            c.value = values[i];
        }
        f.cells.push_back(c);
    }
    return f;
}

omr::SheetRead sheet(std::vector<const char*> name, std::vector<const char*> answers) {
    omr::SheetRead s;
    s.fields = {field("ad", std::move(name)), field("cevap", std::move(answers))};
    return s;
}

// Three sheets: a Turkish name, a multiple mark beside a blank answer, and an empty name field
// with a single answer.
const std::vector<omr::SheetRead> kSheets = {
    sheet({"A", "Y", "Ş", "E"}, {"A", "B", "C"}),
    sheet({"Ğ", "Ü", "L"}, {"*", nullptr, "D"}),
    sheet({}, {"E"}),
};

TEST(PreviewLines, ChoosesTheProfileByPosition) {
    const auto forms = registry({profile("ilk", "windows-1254", true), profile("ikinci", "utf-8", false, 8)});
    const std::vector<std::string> first = {"AYŞE  ABC ", "ĞÜL   * D ", "      E   "};
    // Index 1 picks the second profile, whose 8-character lines cut off the last answer and the
    // pad. No index, 0, and the out-of-range 2 and max all give the first profile's lines.
    const struct { std::optional<std::uint64_t> index; std::vector<std::string> expected; } cases[] = {
        {std::nullopt, first},
        {0, first},
        {2, first},
        {std::numeric_limits<std::uint64_t>::max(), first},
        {1, {"AYŞE  AB", "ĞÜL   * ", "      E "}},
    };
    for (const auto& c : cases) {
        auto reply = preview_lines(forms, "deneme-form", kSheets, c.index);
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, c.expected);
    }
    // No sheets give no lines; an unknown form id is an error that names it.
    EXPECT_TRUE(preview_lines(forms, "deneme-form", {}, std::nullopt)->empty());
    EXPECT_EQ(preview_lines(forms, "yok", kSheets, std::nullopt).error().message(), "Bilinmeyen form: yok");
}

TEST(ExportTxt, WritesEncodedLinesByTheChosenProfile) {
    const auto forms = registry({profile("ilk", "windows-1254", true), profile("ikinci", "UTF-8", false)});
    // The first case expects each Turkish letter as one byte and CR LF line ends; the UTF-8 case
    // keeps the multi-byte letters and plain LF.
    const struct {
        const char* what;
        std::optional<std::uint64_t> index;
        std::vector<omr::SheetRead> sheets;
        std::string bytes;
        std::size_t lines;
    } cases[] = {
        {"windows-1254 with CR LF", std::nullopt, kSheets,
         "AY\xDE" "E  ABC \r\n\xD0\xDCL   * D \r\n      E   \r\n", 3},
        {"UTF-8 with LF", 1, kSheets, "AYŞE  ABC \nĞÜL   * D \n      E   \n", 3},
        {"no sheets", 0, {}, "", 0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path path = dir.path() / "sonuc.txt";
        // The old content is longer than any new one, so a leftover tail would show if the file
        // were overwritten rather than replaced whole.
        write_file(path, "eski içerik, daha uzun olan");
        auto reply = export_txt(forms, "deneme-form", c.sheets, path.string(), c.index, kDataDir);
        ASSERT_TRUE(reply) << c.what << ": " << reply.error().message();
        // The reply counts the lines written; with no sheets it is 0 and the file ends up empty.
        EXPECT_EQ(*reply, c.lines) << c.what;
        EXPECT_EQ(read_file(path), c.bytes) << c.what;
    }
}

TEST(ExportTxt, FailuresLeaveTheFileAlone) {
    // Profile 1 names an encoding label the export does not know, so choosing it must fail before
    // anything is written.
    const auto forms = registry({profile("ilk", "windows-1254", false), profile("bozuk", "klingon", false)});
    const std::vector<omr::SheetRead> cyrillic = {sheet({"Ж"}, {})};
    TempDir dir;
    const fs::path path = dir.path() / "sonuc.txt";
    const struct {
        const char* what;
        std::string form;
        std::vector<omr::SheetRead> sheets;
        std::optional<std::uint64_t> index;
        std::string error;
    } cases[] = {
        {"unknown form", "yok", kSheets, std::nullopt, "Bilinmeyen form: yok"},
        {"character outside the set", "deneme-form", cyrillic, 0, "windows-1254 ile kodlanamayan karakter var"},
        {"unknown label", "deneme-form", kSheets, 1, "bilinmeyen kodlama klingon"},
    };
    for (const auto& c : cases) {
        // Rewritten before each case so every failure is checked against the same known content.
        write_file(path, "önceki");
        auto reply = export_txt(forms, c.form, c.sheets, path.string(), c.index, kDataDir);
        ASSERT_FALSE(reply) << c.what;
        EXPECT_EQ(reply.error().message(), c.error) << c.what;
        EXPECT_EQ(read_file(path), "önceki") << c.what;
    }
    // The preview still shows the line the file could not hold.
    EXPECT_EQ(*preview_lines(forms, "deneme-form", cyrillic, 0), std::vector<std::string>{"Ж         "});

    // The parent folder does not exist; the error names the whole path.
    const std::string missing = (dir.path() / "yok" / "sonuc.txt").string();
    EXPECT_EQ(export_txt(forms, "deneme-form", kSheets, missing, 0, kDataDir).error().message(),
              missing + " yazılamadı: dosya ya da klasör yok");
}

TEST(SaveText, WritesTheByteOrderMarkAndTheTextUnchanged) {
    // Even empty text gets the three-byte UTF-8 byte-order mark, and line ends are written exactly
    // as given.
    const struct { std::string text; std::string bytes; } cases[] = {
        {"", "\xEF\xBB\xBF"},
        {"ad;puan\r\nAyşe;90\r\n", "\xEF\xBB\xBF" "ad;puan\r\nAyşe;90\r\n"},
        {"tek\nsatır", "\xEF\xBB\xBF" "tek\nsatır"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path path = dir.path() / "tablo.csv";
        write_file(path, "eski ve daha uzun bir içerik");
        EXPECT_TRUE(save_text(path.string(), c.text, kDataDir));
        EXPECT_EQ(read_file(path), c.bytes);
    }
    TempDir dir;
    const std::string missing = (dir.path() / "yok" / "tablo.csv").string();
    EXPECT_EQ(save_text(missing, "x", kDataDir).error().message(), missing + " yazılamadı: dosya ya da klasör yok");
}

// Only a regular file is written, an existing or a new one; a named pipe
// (with or without a reader), a device or a folder is refused at once and
// receives nothing.
TEST(SaveText, WritesOnlyRegularFilesAndNeverWaits) {
    TempDir dir;
    const fs::path existing = dir.path() / "eski.csv";
    write_file(existing, "eski");
    const fs::path fresh = dir.path() / "yeni.csv";
    const fs::path pipe = dir.path() / "boru.csv";
    // Two named pipes: one with no reader, and one opened for reading without blocking so a write
    // into it could succeed; both must be refused by type.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path read_pipe = dir.path() / "okunan-boru.csv";
    ASSERT_EQ(::mkfifo(read_pipe.c_str(), 0600), 0);
    const int reader = ::open(read_pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const struct {
        const char* what;
        fs::path path;
        bool written;
    } cases[] = {
        {"an existing file", existing, true},
        {"a new file", fresh, true},
        {"a named pipe", pipe, false},
        {"a named pipe with a reader", read_pipe, false},
        {"a device", "/dev/null", false},
    };
    for (const auto& c : cases) {
        const Status saved = save_text(c.path.string(), "a;b", kDataDir);
        if (c.written) {
            EXPECT_TRUE(saved) << c.what << ": " << saved.error().message();
            EXPECT_EQ(read_file(c.path), "\xEF\xBB\xBF" "a;b") << c.what;
            continue;
        }
        ASSERT_FALSE(saved) << c.what;
        EXPECT_EQ(saved.error().message(), c.path.string() + " yazılamadı: düzenli bir dosya değil") << c.what;
    }
    char byte = 0;
    // A read of 0 or an error means no byte reached the pipe from the refused save.
    EXPECT_LE(::read(reader, &byte, 1), 0) << "the pipe's reader got nothing";
    ::close(reader);
    // A folder is refused with a message of its own, apart from the other non-regular targets.
    const Status folder = save_text(dir.path().string(), "x", kDataDir);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message(), dir.path().string() + " yazılamadı: bir klasör");
}

// A file of the data folder is never the target of an export, whether the
// path names it or a link leads there; it keeps its content.
TEST(SaveText, RefusesTargetsInsideTheDataFolder) {
    TempDir dir;
    const fs::path data = dir.path() / "veri";
    // A job file inside the data folder, reached directly, through "..", through a link to the
    // file and through a link to a folder inside.
    const fs::path job_file = data / "taramalar" / "1741154820123" / "islem.json";
    fs::create_directories(job_file.parent_path());
    write_file(job_file, "{}");
    const fs::path link = dir.path() / "kisayol.csv";
    fs::create_symlink(job_file, link);
    fs::create_directory_symlink(data / "taramalar", dir.path() / "klasor");
    const struct {
        const char* what;
        fs::path path;
    } cases[] = {
        {"a job file", job_file},
        {"a new file in the data folder", data / "yeni.csv"},
        {"the data folder through ..", dir.path() / "gelen" / ".." / "veri" / "ayarlar.json"},
        {"a link to a job file", link},
        {"a file below a link to a folder inside", dir.path() / "klasor" / "yeni.csv"},
    };
    for (const auto& c : cases) {
        // The data folder passed here is the one just built, not kDataDir, and export_txt must
        // refuse the same targets.
        const Status saved = save_text(c.path.string(), "a;b", data);
        ASSERT_FALSE(saved) << c.what;
        EXPECT_EQ(saved.error().message(), c.path.string() + " yazılamadı: programın veri klasörünün içinde") << c.what;
        const auto forms = registry({profile("ilk", "UTF-8", false)});
        EXPECT_FALSE(export_txt(forms, "deneme-form", kSheets, c.path.string(), 0, data)) << c.what;
    }
    // The job file keeps its content and the data folder gained no entry, so none of the refused
    // writes created a file there.
    EXPECT_EQ(read_file(job_file), "{}");
    EXPECT_EQ(test::file_names(data), std::vector<std::string>{"taramalar"});
}

// The user's file is replaced whole: a new file beside it renamed over it,
// keeping the mode of the old one; a link names the file it leads to, which
// is replaced while the link stays. No temporary file is left.
TEST(SaveText, ReplacesTheFileWholeKeepingItsModeAndLinks) {
    TempDir dir;
    const fs::path file = dir.path() / "tablo.csv";
    write_file(file, "eski");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const fs::path link = dir.path() / "kisayol.csv";
    fs::create_symlink(file, link);
    ASSERT_TRUE(save_text(link.string(), "yeni", kDataDir));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(file), "\xEF\xBB\xBF" "yeni");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Masking with 07777 compares the permission, setuid, setgid and sticky bits but not the
    // file-type bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(test::file_names(dir.path()), (std::vector<std::string>{"kisayol.csv", "tablo.csv"}));
}

// A job of stored pages: page 1 to 3 hold kSheets, page 4 was not read.
struct StoredJob {
    // Each StoredJob gets its own folder; the store's clock is fixed, so whatever it stamps on the
    // job is the same on every run.
    TempDir dir;
    JobStore store{dir.path() / "taramalar", system_file_ops(),
                   [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1741170420)); }};
    std::string id;

    StoredJob() {
        auto meta = store.create_job(std::string("Büyük sınav"));
        EXPECT_TRUE(meta);
        id = meta->id;
        for (std::uint64_t page = 1; page <= 4; ++page) {
            // The page image holds placeholder text, not a picture.
            write_file(store.root() / id / page_image_name(page), "jpg");
            StoredPage stored;
            stored.result.session = id;
            stored.result.page = page;
            stored.result.image = (store.root() / id / page_image_name(page)).string();
            // Pages 1 to 3 carry kSheets in order; page 4 records a read error instead of a sheet,
            // for the refusal test below.
            if (page <= kSheets.size()) {
                stored.result.form = "deneme-form";
                stored.result.sheet = kSheets[page - 1];
            } else {
                stored.result.error = "zamanlama işareti bulunamadı";
            }
            EXPECT_TRUE(store.store_page(id, stored));
        }
    }
};

// A job too big for one call is exported from its stored pages, in the
// order the page names them: the same lines and bytes as its sheets sent.
TEST(StoredSheets, AreTheJobsSheetsInTheOrderNamed) {
    StoredJob job;
    // The cases cover natural order, a reversed subset, a repeated page and no pages; sheets lists
    // the kSheets entries the pages must match.
    const struct { std::vector<std::uint64_t> pages; std::vector<std::size_t> sheets; } cases[] = {
        {{1, 2, 3}, {0, 1, 2}},
        {{3, 1}, {2, 0}},
        {{2, 2}, {1, 1}},
        {{}, {}},
    };
    const auto forms = registry({profile("ilk", "windows-1254", true)});
    for (const auto& c : cases) {
        auto sheets = stored_sheets(job.store, job.id, c.pages);
        ASSERT_TRUE(sheets) << sheets.error().message();
        std::vector<omr::SheetRead> sent;
        for (const std::size_t i : c.sheets) sent.push_back(kSheets[i]);
        // The stored sheets are compared both as preview lines and as encoded file bytes, using
        // the first profile's windows-1254 with CR LF.
        EXPECT_EQ(*preview_lines(forms, "deneme-form", *sheets, 0), *preview_lines(forms, "deneme-form", sent, 0));
        const fs::path from_store = job.dir.path() / "kayitli.txt";
        const fs::path from_call = job.dir.path() / "gonderilen.txt";
        ASSERT_TRUE(export_txt(forms, "deneme-form", *sheets, from_store.string(), 0, kDataDir));
        ASSERT_TRUE(export_txt(forms, "deneme-form", sent, from_call.string(), 0, kDataDir));
        EXPECT_EQ(read_file(from_store), read_file(from_call));
    }
}

TEST(StoredSheets, RefusePagesTheJobDoesNotHoldRead) {
    StoredJob job;
    // Page 9 was never stored and page 4 holds no sheet; an unknown job id may fail with any
    // message.
    const struct { std::string id; std::vector<std::uint64_t> pages; std::string error; } cases[] = {
        {"", {1, 9}, "9. kağıt bu sınavda yok; silinmiş olabilir."},
        {"", {4}, "4. kağıt okunamamış; dışa aktarılamaz."},
        {"999999", {1}, ""},
    };
    for (const auto& c : cases) {
        auto sheets = stored_sheets(job.store, c.id.empty() ? job.id : c.id, c.pages);
        ASSERT_FALSE(sheets);
        if (!c.error.empty()) {
            EXPECT_EQ(sheets.error().message(), c.error);
        }
    }
}

}  // namespace
}  // namespace kavrin::jobs
