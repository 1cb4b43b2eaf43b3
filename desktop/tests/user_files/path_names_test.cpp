// What file names say: PDF and JPEG names, and the name shown in messages.

#include "user_files/path_names.hpp"

#include <gtest/gtest.h>

namespace kavrin::user_files {
namespace {

// The extension is judged without regard to case, on the last component, and a trailing slash is
// ignored, so "dosya.pdf/" is a PDF. A name that is only ".pdf" or ".." is not a PDF, yet "..pdf"
// is. A .pdf folder earlier in the path does not count.
TEST(PathNames, TellsPdfFilesByTheExtensionOfTheLastComponent) {
    const std::pair<const char*, bool> cases[] = {
        {"/a/b/sinav.pdf", true},   {"sinav.PDF", true},      {"x.Pdf", true},        {"a.b.pdf", true},
        {"dosya.pdf/", true},       {".pdf", false},          {"/home/u/.pdf", false}, {"..", false},
        {"a/..", false},            {"pdf", false},           {"sinav.pdfx", false},  {"sinav.pd", false},
        {"klasor.pdf/sayfa.jpg", false}, {"x.pdf.jpg", false}, {"", false},            {"a.", false},
        {"..pdf", true},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(names_pdf(path), expected) << path;
}

TEST(PathNames, TellsJpegNamesWithoutRegardToCase) {
    const std::pair<const char*, bool> cases[] = {
        {"a/sayfa-001.jpg", true}, {"x.JPG", true}, {"x.Jpeg", true}, {"x.png", false},
        {"x.jpg.png", false},      {"jpg", false},  {".jpg", false},  {"x.jpgx", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(names_jpeg(path), expected) << path;
}

// A trailing slash yields the folder's name. A root, an empty path or a path ending in .. yields
// empty text. Each of the two bytes that are not valid UTF-8 turns into its own three-byte
// replacement character.
TEST(PathNames, ShowsTheLastComponentAsText) {
    const std::pair<std::string, std::string> cases[] = {
        {"/a/b/sınav kağıdı.pdf", "sınav kağıdı.pdf"},
        {"yalnız.jpg", "yalnız.jpg"},
        {"/a/b/", "b"},
        {"/", ""},
        {"", ""},
        {"/a/..", ""},
        {std::string("/a/k\xff\xfe.pdf"), "k\xEF\xBF\xBD\xEF\xBF\xBD.pdf"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(file_name_text(path), expected) << path;
}

}  // namespace
}  // namespace kavrin::user_files
