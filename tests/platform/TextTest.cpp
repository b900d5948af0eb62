/*
 * Tests the znx text helpers: case mapping in the system code page, ASCII-only folding, trimming,
 * unquoting, formatting, integer parsing, the decimal separator, and the codec between UTF-8,
 * UTF-16, UTF-16LE bytes and single-byte code pages. Expected texts are written in UTF-8 and pass
 * through Sys or SysText, so one literal fits both a Windows-1250 and a UTF-8 system code page.
 * Codec tests check both policies: Strict throws TTextError with a position, and Replace
 * substitutes U+FFFD, or '?' when writing a code page.
 */
#include <gtest/gtest.h>

#include "platform/text.h"
#include "tests/support/TestSupport.h"

using namespace znx;
using test::Sys;
// Gates checks whose expected bytes differ between the Windows-1250 and the UTF-8 system code
// page.
constexpr bool kWindowsBuild = test::kWindows;

// The texts below are UTF-8; Sys converts them to the system code page
// (Windows-1250 on a Czech Windows), where the case mapping works.
TEST(Text, CaseMappingFoldsCzechLetters) {
    EXPECT_EQ(AnsiUpperCase(Sys("čřžůěšýáíéťďň")), Sys("ČŘŽŮĚŠÝÁÍÉŤĎŇ"));
    EXPECT_EQ(AnsiLowerCase(Sys("ČŘŽŮĚŠÝÁÍÉŤĎŇ")), Sys("čřžůěšýáíéťďň"));
    EXPECT_TRUE(AnsiSameText(Sys("Žluťoučký KŮŇ"), Sys("žLUŤOUČKÝ kůň")));
    // Ř and R are different letters, not case variants, so a case-insensitive comparison must
    // still tell them apart.
    EXPECT_FALSE(AnsiSameText(Sys("Řád"), Sys("Rad")));
    EXPECT_EQ(AnsiCompareText(Sys("čaj"), Sys("ČAJ")), 0);
    // Ignoring case, "abc" and "ABD" differ only in the last letter, where c sorts before d, so
    // the result is negative.
    EXPECT_LT(AnsiCompareText("abc", "ABD"), 0);
    EXPECT_GT(AnsiCompareText("b", "A"), 0);
}

TEST(Text, CaseMappingLeavesOtherBytesAlone) {
    EXPECT_EQ(AnsiUpperCase(Sys("a1-_/ß×")), Sys("A1-_/ß×"));
    // The expectation holds only where the system code page is UTF-8.
    if (!kWindowsBuild) {
        EXPECT_EQ(AnsiUpperCase("a\xff\xfe"), "A\xff\xfe"); // invalid UTF-8 passes through
    }
}

TEST(Text, AzFoldingFoldsOnlyAsciiLetters) {
    // Only a to z are changed, so the ř after the underscore stays lowercase.
    EXPECT_EQ(UpperCaseAZ(Sys("koral_ř")), Sys("KORAL_ř"));
    EXPECT_TRUE(SameTextAZ("Paradox_r", "PARADOX_R"));
    // Á lies outside A to Z, so the AZ comparison sees á and Á as different bytes.
    EXPECT_FALSE(SameTextAZ(Sys("kastelán"), Sys("KASTELÁN")));
}

TEST(Text, FixedTextsReachTheSystemCodePage) {
    // The runner's first line, in the bytes of the system code page.
    const std::string expected = kWindowsBuild ? "Zpracov\xE1n\xED spu\x9At\xECno" // Windows-1250
                                               : "Zpracov\xC3\xA1n\xC3\xAD spu\xC5\xA1t\xC4\x9Bno";
    // The expected bytes are fixed for one of two pages, so the test stops if the runner uses any
    // other page.
    ASSERT_EQ(SystemCodePage(), kWindowsBuild ? "1250" : "UTF-8")
        << "the Windows tests run on a Czech system (LC_ALL=cs_CZ.UTF-8 under Wine)";
    EXPECT_EQ(SysText("Zpracování spuštěno"), expected);
    EXPECT_EQ(test::Utf8(expected), "Zpracování spuštěno");
    // ASCII bytes are the same in every page that is checked here.
    EXPECT_EQ(SysText("plain ASCII"), "plain ASCII");
}

TEST(Text, TrimRemovesBlanksAndControlCharacters) {
    // Leading tabs and line breaks go, and so do the trailing control bytes 0x01 and 0x1f, while
    // the inner space stays.
    EXPECT_EQ(Trim(" \t\r\n x y \x01\x1f"), "x y");
    EXPECT_EQ(Trim("   "), "");
}

TEST(Text, UnquoteRemovesOnePairOnly) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A lone quote has no pair and stays, the doubled quotes lose only the outer pair, and a
    // leading space means the text does not start with a quote, so nothing is removed.
    for (auto c : {Case{"\"db\"", "db"}, Case{"\"\"", ""}, Case{"\"", "\""}, Case{"\"\"x\"\"", "\"x\""},
                   Case{" \"a\"", " \"a\""}, Case{"a", "a"}})
        EXPECT_EQ(Unquote(c.in), c.out) << c.in;
}

TEST(Text, FormatFillsPlaceholdersInOrder) {
    // %s takes either a const char* or a std::string, %d takes an int, and %% writes one percent
    // sign.
    EXPECT_EQ(Format("\"%s\" v katalogu \"%s\" %d%%", "a", std::string("b"), 5), "\"a\" v katalogu \"b\" 5%");
    // Fewer arguments than placeholders throws.
    EXPECT_THROW(Format("%s %s", "x"), std::invalid_argument);
}

TEST(Text, IntegerTextAsTheSystemReadsIt) {
    struct Case {
        const char* in;
        bool ok;
        int32_t value;
    };
    // The $ and 0x prefixes read hex, and $FFFFFFFF gives -1 as a 32-bit pattern, while decimal
    // 2147483648 is out of range and refused. A leading space, trailing letters, empty text and a
    // bare prefix all fail.
    for (auto c : {Case{"42", true, 42}, Case{"-7", true, -7}, Case{"+3", true, 3}, Case{"$F", true, 15},
                   Case{"0x1F", true, 31}, Case{"$FFFFFFFF", true, -1}, Case{"2147483647", true, 2147483647},
                   Case{"2147483648", false, 0}, Case{"-2147483648", true, INT32_MIN}, Case{"12ab", false, 0},
                   Case{"", false, 0}, Case{"$", false, 0}, Case{" 1", false, 0}, Case{"0x", false, 0}}) {
        int32_t v = 0;
        EXPECT_EQ(TryStrToInt(c.in, v), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.in;
        }
    }
}

TEST(Text, DecimalSeparatorIsTheRegionalOne) {
    // '\0' clears the override so the regional setting is read.
    SetDecimalSeparatorOverride('\0');
    if (test::kWindows) {
        EXPECT_EQ(DecimalSeparator(), ',') << "a Czech system writes 1,5";
    } else {
        // A non-Windows locale may use either separator.
        EXPECT_TRUE(DecimalSeparator() == '.' || DecimalSeparator() == ',');
    }
    SetDecimalSeparatorOverride(';');
    EXPECT_EQ(DecimalSeparator(), ';');
    // Cleared again so later tests see the regional separator.
    SetDecimalSeparatorOverride('\0');
}

// ---- the text codec ----------------------------------------------------------

namespace {

// InvalidAt is the byte offset that both FindInvalidUtf8 and TTextError::Position must report.
struct Utf8Case {
    const char* Name;
    std::string Bytes;
    size_t InvalidAt;        // npos when valid
    std::u16string Replaced; // the Replace policy's result
};

const size_t kValid = std::string::npos;

// The Replaced column gives the count of U+FFFD for each bad part: the surrogate case yields three
// for its three bytes, while the truncated sequence at the end yields one.
const Utf8Case kUtf8Cases[] = {
    {"ascii", "abc", kValid, u"abc"},
    {"czech", "\xC5\x98\x65\xC5\xBE", kValid, u"\u0158e\u017E"},
    {"astral", "\xF0\x9F\x98\x80", kValid, u"\U0001F600"},
    {"lone continuation", "a\x80z", 1, u"a\uFFFDz"},
    {"overlong slash", "\xC0\xAF", 0, u"\uFFFD\uFFFD"},
    {"overlong 3-byte", "\xE0\x80\xAF", 0, u"\uFFFD\uFFFD\uFFFD"},
    {"surrogate", "x\xED\xA0\x80", 1, u"x\uFFFD\uFFFD\uFFFD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", 0, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"truncated sequence", "ab\xE2\x82", 2, u"ab\uFFFD"},
    {"truncated then ascii", "\xE2\x82z", 0, u"\uFFFDz"},
    {"latin-1 byte", "\xE9t\xE9", 0, u"\uFFFDt\uFFFD"},
};

} // namespace

TEST(TextCodec, Utf8StrictRefusesWithThePositionAndReplaceMarksEachBadPart) {
    for (const Utf8Case& c : kUtf8Cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FindInvalidUtf8(c.Bytes), c.InvalidAt);
        EXPECT_EQ(Utf8ToUtf16(c.Bytes, TTextPolicy::Replace), c.Replaced);
        // Valid input must also decode strictly and encode back to the same bytes.
        if (c.InvalidAt == kValid) {
            EXPECT_EQ(Utf8ToUtf16(c.Bytes, TTextPolicy::Strict), c.Replaced);
            EXPECT_EQ(Utf16ToUtf8(c.Replaced, TTextPolicy::Strict), c.Bytes);
            continue;
        }
        // Strict decoding of invalid input must throw, so ADD_FAILURE runs only if it returns.
        try {
            (void)Utf8ToUtf16(c.Bytes, TTextPolicy::Strict);
            ADD_FAILURE() << "strict decoding accepted invalid UTF-8";
        } catch (const TTextError& e) {
            EXPECT_EQ(e.Position(), c.InvalidAt);
            EXPECT_EQ(e.Encoding(), "UTF-8");
            // The message names the place, never the text.
            EXPECT_EQ(e.Message(), "The text is not valid UTF-8 at position " + std::to_string(c.InvalidAt));
        }
    }
}

TEST(TextCodec, Utf16UnpairedSurrogates) {
    // The literal is split so that b is not read as a further hex digit of the escape; the same
    // holds for the split at 152.
    const std::u16string lone = u"a\xD800"
                                u"b";
    // The position counts UTF-16 units.
    EXPECT_EQ(FindInvalidUtf16(lone), 1u);
    EXPECT_EQ(Utf16ToUtf8(lone, TTextPolicy::Replace), "a\xEF\xBF\xBD"
                                                       "b");
    EXPECT_THROW((void)Utf16ToUtf8(lone, TTextPolicy::Strict), TTextError);
    const std::u16string trailing = u"\xDC00";
    EXPECT_EQ(FindInvalidUtf16(trailing), 0u);
    // Little-endian bytes: an odd last byte is invalid input at that byte.
    const std::string bytes("A\0\x58\x01", 4);
    EXPECT_EQ(Utf16LeBytesToUtf16(bytes, TTextPolicy::Strict), u"A\u0158");
    EXPECT_EQ(Utf16ToUtf16LeBytes(u"A\u0158"), bytes);
    try {
        (void)Utf16LeBytesToUtf16(bytes + "x", TTextPolicy::Strict);
        ADD_FAILURE();
    } catch (const TTextError& e) {
        // Position 4 is the index of the odd trailing byte.
        EXPECT_EQ(e.Position(), 4u);
    }
    EXPECT_EQ(Utf16LeBytesToUtf16(bytes + "x", TTextPolicy::Replace), u"A\u0158\uFFFD");
}

TEST(TextCodec, Windows1250RoundTripsCzechAndRefusesWhatItLacks) {
    unsigned cp = 0;
    // A bare number, a cp prefix, the full name, any letter case and surrounding spaces are all
    // accepted.
    for (const char* name : {"1250", "cp1250", "Windows-1250", " WINDOWS-1250 "}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(CodePageFromName(name, cp));
        EXPECT_EQ(cp, 1250u);
    }
    EXPECT_TRUE(CodePageFromName("utf-8", cp));
    EXPECT_EQ(cp, kCodePageUtf8);
    EXPECT_FALSE(CodePageFromName("klingon", cp));
    EXPECT_FALSE(CodePageFromName("", cp));

    const std::string utf8 = "P\xC5\x99\xC3\xAD\xC5\xA1\x65rn\xC4\x9B \xC5\xBEluou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88";
    const std::string ansi = "P\xF8\xED\x9A\x65rn\xEC \x9Eluou\xE8k\xFD k\xF9\xF2"; // Příšerně žluťoučký kůň
    EXPECT_EQ(Utf8ToCodePage(utf8, 1250, TTextPolicy::Strict), ansi);
    EXPECT_EQ(CodePageToUtf8(ansi, 1250, TTextPolicy::Strict), utf8);

    // A Cyrillic letter has no byte in Windows-1250; the position counts
    // bytes of the UTF-8 input.
    const std::string withCyrillic = "ab\xC5\x99\xD0\x96";
    try {
        (void)Utf8ToCodePage(withCyrillic, 1250, TTextPolicy::Strict);
        ADD_FAILURE();
    } catch (const TTextError& e) {
        // The a, the b and the two bytes of the letter before the Cyrillic one make 4.
        EXPECT_EQ(e.Position(), 4u);
        EXPECT_EQ(e.Message(), "The character at position 4 cannot be written in code page 1250");
    }
    // Replace writes '?' for a character the page lacks.
    EXPECT_EQ(Utf8ToCodePage(withCyrillic, 1250, TTextPolicy::Replace), "ab\xF8?");
    // 0x81 is undefined in Windows-1250.
    EXPECT_THROW((void)CodePageToUtf8("a\x81", 1250, TTextPolicy::Strict), TTextError);
    EXPECT_EQ(CodePageToUtf8("a\x81", 1250, TTextPolicy::Replace), "a\xEF\xBF\xBD");
    // An unknown page throws Error even under Replace, since the policy covers characters and not
    // pages.
    EXPECT_THROW((void)CodePageToUtf8("x", 4711, TTextPolicy::Replace), Error);
}

TEST(TextCodec, EverySingleBytePageRoundTripsItsDefinedBytes) {
    for (unsigned cp :
         {437u, 852u, 866u, 874u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u, 28591u, 28592u}) {
        SCOPED_TRACE(cp);
        ASSERT_TRUE(CodePageSupported(cp));
        std::string all;
        // Every byte value except 0.
        for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
        const std::u16string wide = CodePageToUtf16(all, cp, TTextPolicy::Replace);
        std::string defined;
        // Index i matches both strings only because a single-byte page yields one UTF-16 unit for
        // each byte under Replace.
        for (size_t i = 0; i < wide.size(); ++i)
            if (wide[i] != u'\uFFFD') defined += all[i];
        EXPECT_EQ(Utf16ToCodePage(CodePageToUtf16(defined, cp, TTextPolicy::Strict), cp, TTextPolicy::Strict), defined);
    }
}

TEST(TextCodec, TheSystemCodePageConvertsBothWays) {
    const std::string text = SysText("Zpracování spuštěno");
    // The round trip must return the same bytes, and SysTextToUtf8 must agree with going through
    // UTF-16.
    EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(text, TTextPolicy::Strict), TTextPolicy::Strict), text);
    EXPECT_EQ(Utf16ToUtf8(AnsiToUtf16(text, TTextPolicy::Strict), TTextPolicy::Strict), SysTextToUtf8(text));
}
