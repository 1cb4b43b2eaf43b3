/*
 * Checks label lookup and encode_text across every encoding the standard names. encoding_for_label
 * trims ASCII white space, folds only ASCII case, and returns a TextEncoding whose name field is
 * compared. encode_text takes that encoding and UTF-8 text, and returns the bytes, or nullopt when
 * the text is not UTF-8 or holds a character the encoding lacks. The standard_labels table feeds
 * both the label test and the ASCII test, so a row added there is checked by both.
 */
#include "common/text_encoding.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace kavrin {
namespace {

// Builds a string from byte values so cases can spell bytes of 0x80 and up.
std::string bytes(std::initializer_list<unsigned char> values) {
    std::string out;
    for (const unsigned char value : values) out.push_back(static_cast<char>(value));
    return out;
}

// An unknown label adds a failure as well as returning nullopt, so a refusal case cannot pass on a
// mistyped label.
std::optional<std::string> encode(std::string_view label, std::string_view text) {
    const auto encoding = encoding_for_label(label);
    if (!encoding) {
        ADD_FAILURE() << "label not recognised: " << label;
        return std::nullopt;
    }
    return encode_text(*encoding, text);
}

// ---------------------------------------------------------------- labels

struct LabelCase {
    // Passed to encoding_for_label unchanged, with spaces and odd bytes intact.
    std::string label;
    // Expected name field, or nullopt when the label must not resolve.
    std::optional<std::string_view> name;
};

TEST(EncodingForLabel, TrimsAsciiWhitespaceAndIgnoresAsciiCase) {
    // The embedded NUL in "utf-8\0" needs the length-taking string constructor; a plain literal
    // would stop before it.
    const std::vector<LabelCase> cases = {
        {"  Windows-1254 ", "windows-1254"},
        {"latin5", "windows-1254"},
        {"LATIN5", "windows-1254"},
        {"iso-8859-9", "windows-1254"},
        {"ISO_8859-9:1989", "windows-1254"},
        {"cp1254", "windows-1254"},
        {"utf8", "UTF-8"},
        {"Unicode-1-1-UTF-8", "UTF-8"},
        {"\t\n\f\r utf-8 \r\n\t", "UTF-8"},
        {"utf-16", "UTF-16LE"},
        {"UTF-16BE", "UTF-16BE"},
        {"hz-gb-2312", "replacement"},
        {"replacement", "replacement"},
        {"x-user-defined", "x-user-defined"},
        {"latin1", "windows-1252"},
        {"US-ASCII", "windows-1252"},
        {"koi8-ru", "KOI8-U"},
        {"logical", "ISO-8859-8-I"},
        {"ms932", "Shift_JIS"},
        {"gb2312", "GBK"},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        // Vertical tab is not ASCII white space in the standard.
        {"\vutf-8", std::nullopt},
        // Only ASCII letters fold: a Turkish dotted capital I is not "i".
        {"LAT\xC4\xB0N5", std::nullopt},
        // Inner white space and near misses are not labels.
        {"windows 1254", std::nullopt},
        {"windows-1254x", std::nullopt},
        {"utf-8 bom", std::nullopt},
        {std::string("utf-8\0", 6), std::nullopt},
        // Labels of other registries that the standard does not list.
        {"utf-32", std::nullopt},
        {"iso-8859-9-1", std::nullopt},
        {"cp857", std::nullopt},
    };
    // An ASSERT failure stops the loop, since a missing encoding cannot be dereferenced.
    for (const auto& c : cases) {
        const auto encoding = encoding_for_label(c.label);
        if (c.name) {
            ASSERT_TRUE(encoding.has_value()) << "label \"" << c.label << "\"";
            EXPECT_EQ(encoding->name, *c.name) << "label \"" << c.label << "\"";
        } else {
            EXPECT_FALSE(encoding.has_value()) << "label \"" << c.label << "\"";
        }
    }
}

struct EncodingLabels {
    // Name that encoding_for_label must return for each label.
    std::string_view name;
    // Lowercase labels as the standard lists them; the test derives other spellings from these.
    std::vector<std::string_view> labels;
};

// The standard's whole table of names and labels.
const std::vector<EncodingLabels>& standard_labels() {
    // A function-local static, built once on first call and shared by both tests that read it.
    static const std::vector<EncodingLabels> table = {
        {"UTF-8", {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
        {"IBM866", {"866", "cp866", "csibm866", "ibm866"}},
        {"ISO-8859-2", {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2",
                        "iso_8859-2:1987", "l2", "latin2"}},
        {"ISO-8859-3", {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3",
                        "iso_8859-3:1988", "l3", "latin3"}},
        {"ISO-8859-4", {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4",
                        "iso_8859-4:1988", "l4", "latin4"}},
        {"ISO-8859-5", {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595",
                        "iso_8859-5", "iso_8859-5:1988"}},
        {"ISO-8859-6", {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114",
                        "iso-8859-6", "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596",
                        "iso_8859-6", "iso_8859-6:1987"}},
        {"ISO-8859-7", {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126",
                        "iso8859-7", "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
        {"ISO-8859-8", {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138",
                        "iso8859-8", "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual"}},
        {"ISO-8859-8-I", {"csiso88598i", "iso-8859-8-i", "logical"}},
        {"ISO-8859-10", {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
        {"ISO-8859-13", {"iso-8859-13", "iso8859-13", "iso885913"}},
        {"ISO-8859-14", {"iso-8859-14", "iso8859-14", "iso885914"}},
        {"ISO-8859-15", {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
        {"ISO-8859-16", {"iso-8859-16"}},
        {"KOI8-R", {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
        {"KOI8-U", {"koi8-ru", "koi8-u"}},
        {"macintosh", {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
        {"windows-874", {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
        {"windows-1250", {"cp1250", "windows-1250", "x-cp1250"}},
        {"windows-1251", {"cp1251", "windows-1251", "x-cp1251"}},
        {"windows-1252", {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1",
                          "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1",
                          "us-ascii", "windows-1252", "x-cp1252"}},
        {"windows-1253", {"cp1253", "windows-1253", "x-cp1253"}},
        {"windows-1254", {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
                          "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
        {"windows-1255", {"cp1255", "windows-1255", "x-cp1255"}},
        {"windows-1256", {"cp1256", "windows-1256", "x-cp1256"}},
        {"windows-1257", {"cp1257", "windows-1257", "x-cp1257"}},
        {"windows-1258", {"cp1258", "windows-1258", "x-cp1258"}},
        {"x-mac-cyrillic", {"x-mac-cyrillic", "x-mac-ukrainian"}},
        {"GBK", {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58",
                 "x-gbk"}},
        {"gb18030", {"gb18030"}},
        {"Big5", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
        {"EUC-JP", {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
        {"ISO-2022-JP", {"csiso2022jp", "iso-2022-jp"}},
        {"Shift_JIS", {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j",
                       "x-sjis"}},
        {"EUC-KR", {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987",
                    "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949"}},
        {"replacement", {"csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr",
                         "replacement"}},
        {"UTF-16BE", {"unicodefffe", "utf-16be"}},
        {"UTF-16LE", {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
        {"x-user-defined", {"x-user-defined"}},
    };
    return table;
}

// Folds only a to z. Bytes outside ASCII, such as those of a UTF-8 letter, are left as they are.
std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Counts every label listed in the table while checking each one.
TEST(EncodingForLabel, KnowsEveryLabelOfTheStandard) {
    std::size_t count = 0;
    for (const auto& entry : standard_labels()) {
        for (const std::string_view label : entry.labels) {
            ++count;
            // Each label is tried as listed, in uppercase, and with a leading space and a trailing
            // tab. This covers case folding and trimming for every label, not just the sample
            // above.
            for (const std::string& form : {std::string(label), ascii_upper(label), " " + std::string(label) + "\t"}) {
                const auto encoding = encoding_for_label(form);
                ASSERT_TRUE(encoding.has_value()) << "label \"" << form << "\"";
                EXPECT_EQ(encoding->name, entry.name) << "label \"" << form << "\"";
            }
        }
    }
    // The standard lists 228 labels; a missing group would show here too.
    EXPECT_EQ(count, 228u);
}

// The first label of each row reaches its encoding. Each encoding, the single-byte and ISO-2022-JP
// ones included, must return plain ASCII unchanged.
TEST(EncodeText, EveryEncodingWritesAsciiLettersAsThemselves) {
    const std::string text = "Ogrenci No 0123456789 *-/.,\r\n";
    for (const auto& entry : standard_labels()) {
        const auto encoding = encoding_for_label(entry.labels.front());
        ASSERT_TRUE(encoding.has_value());
        EXPECT_EQ(encode_text(*encoding, text), text) << entry.name;
        // Empty input gives an empty string, not a refusal.
        EXPECT_EQ(encode_text(*encoding, ""), "") << entry.name;
    }
}

// ---------------------------------------------------------------- encoders

struct EncodeCase {
    std::string label;
    std::string text;  // UTF-8
    // nullopt means the encoder must refuse the text.
    std::optional<std::string> encoded;
};

// An ASSERT failure returns from this helper and skips the cases after it.
void run_cases(const std::vector<EncodeCase>& cases) {
    for (const auto& c : cases) {
        const auto encoded = encode(c.label, c.text);
        if (c.encoded) {
            ASSERT_TRUE(encoded.has_value()) << c.label << " \"" << c.text << "\"";
            EXPECT_EQ(*encoded, *c.encoded) << c.label << " \"" << c.text << "\"";
        } else {
            EXPECT_FALSE(encoded.has_value()) << c.label << " \"" << c.text << "\"";
        }
    }
}

// Turkish letters in windows-1254, with latin5 shown as another label for the same encoding.
TEST(EncodeText, Windows1254WritesTurkishLettersAsTheIndexSays) {
    run_cases({
        {"windows-1254", "Ç", bytes({0xC7})},
        {"windows-1254", "Ğ", bytes({0xD0})},
        {"windows-1254", "İ", bytes({0xDD})},
        {"windows-1254", "Ö", bytes({0xD6})},
        {"windows-1254", "Ş", bytes({0xDE})},
        {"windows-1254", "Ü", bytes({0xDC})},
        {"windows-1254", "ç", bytes({0xE7})},
        {"windows-1254", "ğ", bytes({0xF0})},
        {"windows-1254", "ı", bytes({0xFD})},
        {"windows-1254", "ö", bytes({0xF6})},
        {"windows-1254", "ş", bytes({0xFE})},
        {"windows-1254", "ü", bytes({0xFC})},
        {"latin5", "AYŞE  ", bytes({'A', 'Y', 0xDE, 'E', ' ', ' '})},
        {"windows-1254", "€", bytes({0x80})},
        {"windows-1254", "Š", bytes({0x8A})},
        {"windows-1254", "ÿ", bytes({0xFF})},
        // The standard's index keeps five C1 controls where the code page has holes.
        {"windows-1254", "\xC2\x81", bytes({0x81})},
        {"windows-1254", "\xC2\x9E", bytes({0x9E})},
        // ...but not the C1 controls whose bytes hold letters.
        {"windows-1254", "\xC2\x8A", std::nullopt},
    });
}

// "ALİ ə" shows that a refusal drops the whole result, including bytes already written for its
// encodable start.
TEST(EncodeText, RefusesCharactersTheEncodingLacksWithoutPartialOutput) {
    run_cases({
        {"windows-1254", "ə", std::nullopt},                 // U+0259
        {"windows-1254", "\xF0\x9F\x98\x80", std::nullopt},  // U+1F600
        {"windows-1254", "ALİ ə", std::nullopt},
        {"windows-1254", "Ő", std::nullopt},  // Hungarian, not in windows-1254
        {"windows-1252", "Ş", std::nullopt},
        {"iso-8859-9", "\xE2\x80\x8B", std::nullopt},  // zero width space
        {"koi8-r", "Ş", std::nullopt},
        {"x-user-defined", "é", std::nullopt},
        {"x-user-defined", "\xEF\x9E\x80" "é", std::nullopt},
    });
}

// The iso-8859-1 label reaches windows-1252, so 0x80 can hold the euro sign.
TEST(EncodeText, OtherSingleByteEncodingsFollowTheirIndexes) {
    run_cases({
        {"windows-1252", "€", bytes({0x80})},
        {"windows-1252", "\xC2\x81", bytes({0x81})},
        {"windows-1252", "ž", bytes({0x9E})},
        {"iso-8859-1", "€é", bytes({0x80, 0xE9})},  // the label names windows-1252
        {"koi8-r", "Привет", bytes({0xF0, 0xD2, 0xC9, 0xD7, 0xC5, 0xD4})},
        {"koi8-u", "ўЎ", bytes({0xAE, 0xBE})},
        {"ibm866", "Аая", bytes({0x80, 0xA0, 0xEF})},
        {"iso-8859-2", "Łł", bytes({0xA3, 0xB3})},
        {"iso-8859-7", "€Ω", bytes({0xA4, 0xD9})},
        {"iso-8859-8", "א", bytes({0xE0})},
        {"iso-8859-8-i", "את", bytes({0xE0, 0xFA})},
        {"iso-8859-15", "€Œ", bytes({0xA4, 0xBC})},
        {"iso-8859-16", "Șț", bytes({0xAA, 0xFE})},
        {"windows-1250", "Ő", bytes({0xD5})},
        {"windows-1251", "Ґ", bytes({0xA5})},
        {"windows-1255", "\xD6\xBA", bytes({0xCA})},  // U+05BA
        {"windows-1256", "پ", bytes({0x81})},
        {"windows-1257", "Ą", bytes({0xC0})},
        {"windows-1258", "₫", bytes({0xFE})},
        {"windows-874", "ก", bytes({0xA1})},
        {"macintosh", "€Ω", bytes({0xDB, 0xBD})},
        {"x-mac-cyrillic", "€", bytes({0xFF})},
    });
}

// UTF-16 and replacement encode as UTF-8 here, so each output must equal the input byte for byte.
TEST(EncodeText, Utf8AndTheEncodingsThatOutputUtf8PassTextThrough) {
    const std::string text = "ÇĞİÖŞÜ ə \xF0\x9F\x98\x80\r\n";
    for (const std::string_view label : {"utf-8", "UTF8", "utf-16", "utf-16le", "utf-16be", "replacement",
                                         "iso-2022-kr"}) {
        const auto encoded = encode(label, text);
        ASSERT_TRUE(encoded.has_value()) << label;
        EXPECT_EQ(*encoded, text) << label;  // no byte-order mark in front
    }
}

// U+F780 to U+F7FF map onto bytes 0x80 to 0xFF. U+F77F and U+F800 sit just outside that span and
// are refused.
TEST(EncodeText, UserDefinedMapsItsPrivateUseRange) {
    run_cases({
        {"x-user-defined", "A", "A"},
        {"x-user-defined", "\xEF\x9E\x80", bytes({0x80})},  // U+F780
        {"x-user-defined", "\xEF\x9F\xBF", bytes({0xFF})},  // U+F7FF
        {"x-user-defined", "\xEF\x9E\x7F", std::nullopt},   // not UTF-8
        {"x-user-defined", "\xEF\x9D\xBF", std::nullopt},   // U+F77F
        {"x-user-defined", "\xEF\xA0\x80", std::nullopt},   // U+F800
    });
}

// Each malformed input is tried under single-byte, UTF-8, UTF-16, x-user-defined and Shift_JIS.
// Every one must refuse, including the labels that pass valid text through.
TEST(EncodeText, RefusesTextThatIsNotUtf8) {
    const std::vector<std::string> malformed = {
        "\x80",                  // lone continuation byte
        "A\xC3",                 // truncated sequence
        "\xC3(",                 // bad continuation
        "\xC0\xAF",              // overlong '/'
        "\xE0\x80\xAF",          // overlong, three bytes
        "\xED\xA0\x80",          // surrogate U+D800
        "\xF4\x90\x80\x80",      // above U+10FFFF
        "\xF8\x88\x80\x80\x80",  // five-byte form
        "\xFF",
    };
    for (const std::string& text : malformed) {
        for (const std::string_view label : {"windows-1254", "utf-8", "utf-16le", "x-user-defined", "shift_jis"}) {
            EXPECT_FALSE(encode(label, text).has_value()) << label;
        }
    }
}

// Boundary scalars must pass. The NUL case needs the length-taking constructor so the byte after
// the NUL is kept.
TEST(EncodeText, AcceptsTheEdgesOfUtf8) {
    run_cases({
        {"utf-8", "\x7F", "\x7F"},
        {"utf-8", "\xC2\x80", "\xC2\x80"},
        {"utf-8", "\xEF\xBF\xBF", "\xEF\xBF\xBF"},
        {"utf-8", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"utf-8", "\xED\x9F\xBF", "\xED\x9F\xBF"},  // U+D7FF, just below the surrogates
        {"utf-8", "\xEE\x80\x80", "\xEE\x80\x80"},  // U+E000, just above them
        {"windows-1254", std::string("A\0B", 3), std::string("A\0B", 3)},
    });
}

// A TextEncoding built by hand with a name the table lacks is refused. Names must match exactly;
// UTF-8's name is "UTF-8", not "utf-8".
TEST(EncodeText, RefusesAnEncodingNotFromTheLabelTable) {
    EXPECT_FALSE(encode_text(TextEncoding{"windows-1254x"}, "A").has_value());
    EXPECT_FALSE(encode_text(TextEncoding{""}, "A").has_value());
    EXPECT_FALSE(encode_text(TextEncoding{"utf-8"}, "A").has_value());  // names are case-exact
}

}  // namespace
}  // namespace kavrin
