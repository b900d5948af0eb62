#pragma once
// One tokenizer of the server's SQL dialect (Transact-SQL) for both views'
// editors: comments, strings, numbers, symbols, keywords, identifiers. It
// works on bytes (UTF-8 or the ANSI code page alike: every character the
// syntax knows is ASCII; other bytes belong to words).

#include <cstddef>
#include <string_view>
#include <vector>

namespace znx::editor {

enum class TSqlTokenKind {
    Text,       // blanks, line breaks and anything else without a style
    Comment,    // -- to the end of the line, /* ... */ (nested as the server nests them)
    String,     // '...' with '' inside, N'...', "..." with "" inside
    Number,     // 12, 1.5, .5, 1e10, 0x1F
    Symbol,     // operators and punctuation
    Keyword,    // reserved words, statements and type names of the dialect
    Identifier, // names, @variables, #temporary tables, [bracketed names]
};

struct TSqlToken {
    size_t Offset;
    size_t Length;
    TSqlTokenKind Kind;
};

// The tokens of the text, in order; together they cover every byte once.
// A comment or string left open at the end runs to the end of the text.
std::vector<TSqlToken> TokenizeSql(std::string_view Text);

// Whether a word is a keyword of the dialect, in any letter case (a to z).
bool IsTransactSqlKeyword(std::string_view Word);
// The keywords, and the built-in functions (shown as plain names), as
// space-separated lower-case lists.
const char* TransactSqlKeywords();
const char* TransactSqlFunctions();

} // namespace znx::editor
