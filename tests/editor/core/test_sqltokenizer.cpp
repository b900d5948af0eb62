// The T-SQL tokenizer both editors colour with.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editor/core/SqlTokenizer.h"
#include "editor/core/Templates.h"
#include "tests/support/TestSupport.h"

using namespace znx::editor;
using K = TSqlTokenKind;

namespace {

// The tokens as (kind, text) pairs, blank-only Text tokens left out.
std::vector<std::pair<K, std::string>> Tokens(const std::string& text) {
    std::vector<std::pair<K, std::string>> out;
    for (const TSqlToken& t : TokenizeSql(text)) {
        std::string piece = text.substr(t.Offset, t.Length);
        // Only Text tokens made purely of blanks and line breaks are dropped, so the expected
        // lists name the meaningful tokens while Text tokens holding other bytes stay visible.
        if (t.Kind == K::Text && piece.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        out.emplace_back(t.Kind, piece);
    }
    return out;
}

// Every byte in exactly one token, in order.
void ExpectCovers(const std::string& text) {
    // ASSERT_* inside this void helper returns from the helper only, and the calling test then
    // goes on.
    size_t pos = 0;
    for (const TSqlToken& t : TokenizeSql(text)) {
        ASSERT_EQ(t.Offset, pos) << text;
        ASSERT_GT(t.Length, 0u) << text;
        pos += t.Length;
    }
    EXPECT_EQ(pos, text.size()) << text;
}

} // namespace

TEST(SqlTokenizer, Kinds) {
    struct Case {
        std::string text;
        std::vector<std::pair<K, std::string>> tokens;
    };
    // Keywords match in any letter case. "--" runs to the line end without the newline, block
    // comments nest, and an unclosed comment or string runs to the end of the text. A doubled
    // quote stays inside its string, and "<=" is two symbols. "Nvarchar" is a keyword, not an
    // N-string, because no quote follows the N.
    const Case cases[] = {
        {"backup database x", {{K::Keyword, "backup"}, {K::Keyword, "database"}, {K::Identifier, "x"}}},
        {"BaCkUp DBCC", {{K::Keyword, "BaCkUp"}, {K::Keyword, "DBCC"}}},
        {"select 1, 2.5, .5, 1e3, 0x1F",
         {{K::Keyword, "select"},
          {K::Number, "1"},
          {K::Symbol, ","},
          {K::Number, "2.5"},
          {K::Symbol, ","},
          {K::Number, ".5"},
          {K::Symbol, ","},
          {K::Number, "1e3"},
          {K::Symbol, ","},
          {K::Number, "0x1F"}}},
        {"-- note\nselect", {{K::Comment, "-- note"}, {K::Keyword, "select"}}},
        {"/* a /* nested */ still */x", {{K::Comment, "/* a /* nested */ still */"}, {K::Identifier, "x"}}},
        {"/* open", {{K::Comment, "/* open"}}},
        {"'it''s -- no comment'", {{K::String, "'it''s -- no comment'"}}},
        {"N'text' \"quoted\"\"id\"", {{K::String, "N'text'"}, {K::String, "\"quoted\"\"id\""}}},
        {"'open", {{K::String, "'open"}}},
        {"[my table] @var @@FETCH_STATUS #tmp",
         {{K::Identifier, "[my table]"},
          {K::Identifier, "@var"},
          {K::Identifier, "@@FETCH_STATUS"},
          {K::Identifier, "#tmp"}}},
        {"a<=b+c*(d/e)%f;",
         {{K::Identifier, "a"},
          {K::Symbol, "<"},
          {K::Symbol, "="},
          {K::Identifier, "b"},
          {K::Symbol, "+"},
          {K::Identifier, "c"},
          {K::Symbol, "*"},
          {K::Symbol, "("},
          {K::Identifier, "d"},
          {K::Symbol, "/"},
          {K::Identifier, "e"},
          {K::Symbol, ")"},
          {K::Symbol, "%"},
          {K::Identifier, "f"},
          {K::Symbol, ";"}}},
        {"getdate() dbo.x1",
         {{K::Identifier, "getdate"},
          {K::Symbol, "("},
          {K::Symbol, ")"},
          {K::Identifier, "dbo"},
          {K::Symbol, "."},
          {K::Identifier, "x1"}}},
        {"Nvarchar n", {{K::Keyword, "Nvarchar"}, {K::Identifier, "n"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
        ExpectCovers(c.text);
    }
}

TEST(SqlTokenizer, EightBitLettersBelongToWords) {
    // A name with Czech letters, in the system code page and in UTF-8.
    for (const std::string& word : {znx::test::Sys("Účetnictví"), std::string("\xDA\xE8\x65t")}) {
        const std::string text = "use " + word + ";";
        EXPECT_EQ(Tokens(text), (std::vector<std::pair<K, std::string>>{
                                    {K::Keyword, "use"}, {K::Identifier, word}, {K::Symbol, ";"}}));
        ExpectCovers(text);
    }
}

TEST(SqlTokenizer, TemplatesAndOddInputsAreCovered) {
    // Only coverage is checked here: every template joined with CRLF, and inputs such as NUL and
    // control bytes, lone openers, incomplete number forms and high bytes, must tokenize without
    // gaps or empty tokens.
    for (int i = 0; i < TemplateCount(); ++i) {
        std::string text;
        for (const std::string& line : TemplateLines(i)) text += line + "\r\n";
        ExpectCovers(text);
    }
    for (const std::string& text :
         {std::string(), std::string("\0\x01\x7f", 3), std::string("--"), std::string("/*/"), std::string("'"),
          std::string("["), std::string("0x"), std::string("1e+"), std::string("N"), std::string("\xff\xfe")})
        ExpectCovers(text);
}

TEST(SqlTokenizer, KeywordList) {
    // The check is a case-insensitive whole-word match, so "backupx" and "@select" are rejected.
    // "getdate" is not a keyword, which is why Kinds expects it as an Identifier.
    for (const char* word : {"backup", "database", "dbcc", "declare", "cursor", "fetch", "deallocate", "disk", "init",
                             "exec", "execute", "select", "BACKUP", "Fast_Forward"})
        EXPECT_TRUE(IsTransactSqlKeyword(word)) << word;
    for (const char* word : {"", "x", "getdate", "backupx", "@select", "ucetnictvi"})
        EXPECT_FALSE(IsTransactSqlKeyword(word)) << word;
}
