// The texts of an import session and the messages a session gathers.

#include "sessions/import_texts.hpp"

#include <gtest/gtest.h>

#include "sessions/scan_session.hpp"
#include "sessions/session_start.hpp"

namespace kavrin::sessions {
namespace {

// One PDF among the files makes the run source "pdf", whatever the case of its extension; images
// alone give "import".
TEST(ImportTexts, RecordsTheRunSourceOfAnImport) {
    EXPECT_EQ(import_source({"a.PDF", "b.jpg"}), "pdf");
    EXPECT_EQ(import_source({"b.jpg", "c.png"}), "import");
    // A name that is only ".pdf", with no stem before the dot, is not taken as a PDF.
    EXPECT_EQ(import_source({".pdf"}), "import");
}

TEST(ImportTexts, FillsTheMessagesOfASession) {
    EXPECT_EQ(blank_pages_note(2), "2 boş sayfa atlandı");
    EXPECT_EQ(bilevel_pages_warning(1),
              "1 sayfa siyah-beyaz taranmış: silik kurşun kalem işaretleri kaybolmuş olabilir. Mümkünse cihazda "
              "renkli ya da gri, 200–300 DPI seçip yeniden tarayın");
    EXPECT_EQ(low_resolution_warning(3),
              "3 sayfa düşük çözünürlükte (150 DPI altı): kontrol edilecek hücre artabilir; 200–300 DPI önerilir");
    // The file name and the page number lead; the error's context comes before its cause, each
    // part joined by ": ".
    EXPECT_EQ(pdf_page_warning("a.pdf", 4, Error("neden").context("sayfa çizilemedi")),
              "a.pdf, 4. sayfa okunamadı: sayfa çizilemedi: neden");
    // Only the last part of the path is shown; the folder is dropped and the system's message is
    // kept as it came.
    EXPECT_EQ(file_unreadable_text("/x/yok.jpg", "No such file or directory"),
              "yok.jpg okunamadı: No such file or directory");
    // The resolution rounded down: the page was drawn at most at it.
    EXPECT_EQ(reduced_resolution_warning("dev.pdf", 2, 31.62f),
              "dev.pdf, 2. sayfa çok büyük: en çok 40 milyon piksel okunabildiği için 31 DPI ile çizildi");
}

// An import that stopped early says which files it took and which it did not.
TEST(ImportTexts, NamesTheFilesAnImportLeftOut) {
    std::vector<std::string> many;
    // Twelve files are left out, more than the note lists: the first ten are named and the other
    // two are counted.
    for (int i = 1; i <= 12; ++i) many.push_back("/k/sayfa-" + std::to_string(i) + ".jpg");
    const struct { std::size_t taken, total; std::vector<std::string> untaken; std::string note; } cases[] = {
        {9, 10, {"/k/a.jpg"}, "9/10 dosya alındı; alınmayanlar: a.jpg"},
        {0, 2, {"/k/a.jpg", "/k/b b.pdf"}, "0/2 dosya alındı; alınmayanlar: a.jpg, b b.pdf"},
        {28, 40, many, "28/40 dosya alındı; alınmayanlar: sayfa-1.jpg, sayfa-2.jpg, sayfa-3.jpg, sayfa-4.jpg, "
                       "sayfa-5.jpg, sayfa-6.jpg, sayfa-7.jpg, sayfa-8.jpg, sayfa-9.jpg, sayfa-10.jpg ve 2 dosya daha"},
    };
    // Each left-out path is shown by its file name alone, and a name with a space in it stays
    // whole.
    for (const auto& c : cases) EXPECT_EQ(untaken_files_note(c.taken, c.total, c.untaken), c.note);
}

TEST(SessionMessages, HandsBothListsOverOnce) {
    SessionMessages messages;
    messages.add_warning("w1");
    messages.add_note("n1");
    // A batch of warnings joins the same list after the single one, in the order given.
    messages.add_warnings({"w2", "w3"});
    SessionMessages::Lists lists = messages.take();
    EXPECT_EQ(lists.notes, (std::vector<std::string>{"n1"}));
    EXPECT_EQ(lists.warnings, (std::vector<std::string>{"w1", "w2", "w3"}));
    // The first take emptied both lists, so a second take hands over nothing.
    lists = messages.take();
    EXPECT_TRUE(lists.notes.empty());
    EXPECT_TRUE(lists.warnings.empty());
}

}  // namespace
}  // namespace kavrin::sessions
