// The task dialog's rules.
#include <gtest/gtest.h>

#include "editor/core/EditPlanModel.h"
#include "tests/support/TestSupport.h"

using namespace znx;
using namespace znx::editor;
using znx::test::Sys;

// KeywordOfChoice and ChoiceOfKeyword must round-trip for indices 0 to 4. Any keyword that is not
// an exact, case-sensitive match falls back to choice 0, including an empty, lowercased or padded
// one.
TEST(KindChoice, TextsKeywordsAndRule) {
    EXPECT_EQ(KindChoiceTexts(), (TStrings{Sys("Koral/Korálek CS, Kuryr"), Sys("Kastelán CS"),
                                           Sys("Složka s daty (např. Korálíček PX, SHARED CS)"),
                                           Sys("Složka s daty včetně podsložek (např. Korálíček PX, SHARED CS)"),
                                           Sys("Hromadně Koral/Korálek CS, Kastelán, Kuryr")}));
    const char* keywords[] = {"KORAL", "KASTELAN", "PARADOX", "PARADOX_R", "CS_ALL"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(KeywordOfChoice(i), keywords[i]);
        EXPECT_EQ(ChoiceOfKeyword(keywords[i]), i);
    }
    for (const char* other : {"", "koral", "Paradox", "NIC", "KORAL "}) EXPECT_EQ(ChoiceOfKeyword(other), 0) << other;

    struct Case {
        int choice;
        bool databases, folders, targets;
    };
    // Choices 0 and 1 show databases and targets, choices 2 and 3 show folders and targets, and
    // choice 4 shows none of the three.
    for (const Case& c : {Case{0, true, false, true}, Case{1, true, false, true}, Case{2, false, true, true},
                          Case{3, false, true, true}, Case{4, false, false, false}}) {
        const TKindVisibility v = KindRule(c.choice);
        EXPECT_EQ(v.Databases, c.databases) << c.choice;
        EXPECT_EQ(v.Folders, c.folders) << c.choice;
        EXPECT_EQ(v.Targets, c.targets) << c.choice;
    }
}

TEST(CloseCheck, StripControlCharsAndMayClose) {
    // Bytes below 0x20 are dropped, including 0x1f. Space, 0x7f and letters outside ASCII are
    // kept.
    EXPECT_EQ(StripControlChars("a\r\nb\tc\x01 d"), "abc d");
    EXPECT_EQ(StripControlChars(Sys("\x1f\x20č\x7f")), Sys(" č\x7f"));
    EXPECT_EQ(StripControlChars("\r\n\r\n"), "");
    struct Case {
        const char* name;
        TStrings lines;
        bool ok;
    };
    const Case cases[] = {
        {"x", {"select 1"}, true},
        {"", {"select 1"}, false},
        {"   ", {"select 1"}, true}, // blanks are a name (read back as empty, though)
        {"x", {}, false},
        {"x", {"", "", ""}, false},
        {"x", {"\t"}, false},
        {"x", {" "}, true}, // blanks are a command text
    };
    // MayClose needs a non-empty name and at least one line that is still non-empty after control
    // characters are stripped. A lone tab fails, while a lone blank passes.
    for (const Case& c : cases) EXPECT_EQ(MayClose(c.name, c.lines), c.ok) << "'" << c.name << "'";
    EXPECT_EQ(IncompleteMessage(), Sys("Nemáte vyplněny všechny údaje"));
    EXPECT_EQ(DeleteQuestion(), Sys("Opravdu chcete smazat definici?"));
}

TEST(CommandText, LinesOfTextAndBack) {
    struct Case {
        const char* text;
        TStrings lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\rb\r\nc\n", {"a", "b", "c"}},
        {"\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"  indented \n", {"  indented "}},
    };
    // Lines split at CR, LF or CRLF, and a final line break adds no empty last line, so "\n" gives
    // one empty line and "\r\n\r\n" gives two. TextOfSqlLines ends every line with the separator,
    // the last one too, so converting to text and back returns the same lines.
    for (const Case& c : cases) EXPECT_EQ(SqlLinesOfText(c.text), c.lines) << c.text;
    EXPECT_EQ(TextOfSqlLines({"a", "", "b"}, "\r\n"), "a\r\n\r\nb\r\n");
    EXPECT_EQ(SqlLinesOfText(TextOfSqlLines({"x", "", "y"}, "\r\n")), (TStrings{"x", "", "y"}));
}

TEST(Timeout, NumberOfTextAndTyping) {
    struct Case {
        const char* text;
        int value;
        bool allowed;
    };
    // TimeoutOfText ignores surrounding blanks and reads an optional sign followed by digits.
    // Empty text or a lone sign gives 0, and so does text that overflows an int or holds other
    // characters. TimeoutInputAllowed accepts such partial input while typing but rejects
    // "2147483648", one past the int maximum. The minimum is written as -2147483647 - 1 because
    // the literal 2147483648 does not fit an int.
    const Case cases[] = {
        {"600", 600, true},
        {"", 0, true},
        {"-", 0, true},
        {"+", 0, true},
        {"-5", -5, true},
        {"+7", 7, true},
        {" 42 ", 42, true},
        {"0", 0, true},
        {"2147483647", 2147483647, true},
        {"-2147483648", -2147483647 - 1, true},
        {"2147483648", 0, false},
        {"99999999999999999999", 0, false},
        {"12a", 0, false},
        {"1.5", 0, false},
        {"0x10", 0, false},
        {"--1", 0, false},
        {"1-", 0, false},
        {"abc", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimeoutOfText(c.text), c.value) << c.text;
        EXPECT_EQ(TimeoutInputAllowed(c.text), c.allowed) << c.text;
    }
}

TEST(AddButtons, CatalogEntryAndFolder) {
    const TStrings entries{"master", "Koral1", "koral1", ""};
    struct Case {
        int selected;
        const char* typed;
        int index;
    };
    // In every case the result follows the typed text alone. It is the first entry that matches it
    // exactly and case-sensitively, whatever the selection, and -1 when nothing matches. Empty
    // text adds nothing even though an empty entry exists.
    const Case cases[] = {
        {1, "Koral1", 1},                // the selected entry
        {0, "koral1", 2},                // typed text naming another entry exactly
        {0, "KORAL1", -1},               // letter case counts
        {0, "novy", -1},                 // typed text that names no entry adds nothing
        {-1, "master", 0}, {-1, "", -1}, // nothing chosen in an empty field: the empty entry is not added
        {5, "master", 0},                // a stale selection
    };
    for (const Case& c : cases) EXPECT_EQ(CatalogEntryToAdd(entries, c.selected, c.typed), c.index) << c.typed;
    EXPECT_EQ(CatalogEntryToAdd({}, -1, "x"), -1);
    // FolderToAdd accepts any non-empty text, a single blank included.
    EXPECT_TRUE(FolderToAdd("C:\\data"));
    EXPECT_TRUE(FolderToAdd(" "));
    EXPECT_FALSE(FolderToAdd(""));
}
