/*
 * Splits SQL text into a flat list of byte ranges, each with a style kind, for the editors'
 * coloring. TokenizeSql scans left to right; at each position the first one or two bytes pick a
 * single rule, which consumes a run and hands it to an adder that merges touching Text runs. Words
 * are classed through IsTransactSqlKeyword, which looks them up in a set built once from the
 * space-separated keyword list. The function list is only served as text and takes no part in the
 * classing.
 */
#include "editor/core/SqlTokenizer.h"

#include <string>
#include <unordered_set>

namespace znx::editor {
namespace {

// The language runs the lambda once, on the first call, even when callers arrive concurrently;
// empty pieces are skipped, so double spaces or a trailing space add no empty word.
const std::unordered_set<std::string>& KeywordSet() {
    static const std::unordered_set<std::string> set = [] {
        std::unordered_set<std::string> words;
        std::string_view list = TransactSqlKeywords();
        size_t pos = 0;
        while (pos < list.size()) {
            size_t end = list.find(' ', pos);
            if (end == std::string_view::npos) end = list.size();
            if (end > pos) words.emplace(list.substr(pos, end - pos));
            pos = end + 1;
        }
        return words;
    }();
    return set;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Bytes 0x80 and up count as letters so that multi-byte characters stay inside one word; @ and #
// start variables and temporary tables.
bool IsWordStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '@' || c == '#' || c >= 0x80;
}
// Digits and $ may follow but not start a word, so "1abc" splits into the number "1" and the word
// "abc".
bool IsWordChar(unsigned char c) { return IsWordStart(c) || IsDigit(c) || c == '$'; }
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool IsSymbol(unsigned char c) {
    switch (c) {
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '=':
    case '<':
    case '>':
    case '!':
    case '&':
    case '|':
    case '^':
    case '~':
    case '(':
    case ')':
    case ',':
    case ';':
    case '.':
    case ':':
        return true;
    default:
        return false;
    }
}

// The end of a quoted run that starts at Pos (the opening quote); the quote
// doubled inside stands for itself.
size_t QuotedEnd(std::string_view t, size_t pos, char quote) {
    size_t i = pos + 1;
    while (i < t.size()) {
        if (t[i] == quote) {
            // A doubled quote is skipped as a pair: in 'it''s' the scan passes the '' and stops
            // after the final quote, one run of 7 bytes.
            if (i + 1 < t.size() && t[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    // With no closing quote the run takes the rest of the text.
    return t.size();
}

} // namespace

std::vector<TSqlToken> TokenizeSql(std::string_view t) {
    std::vector<TSqlToken> tokens;
    // Only Text runs merge, and only when they touch; two adjacent symbols such as "<=" stay two
    // tokens, and empty runs are dropped.
    auto add = [&](size_t from, size_t to, TSqlTokenKind kind) {
        if (to <= from) return;
        if (!tokens.empty() && tokens.back().Kind == kind && kind == TSqlTokenKind::Text &&
            tokens.back().Offset + tokens.back().Length == from) {
            tokens.back().Length += to - from;
            return;
        }
        tokens.push_back({from, to - from, kind});
    };
    size_t i = 0;
    const size_t n = t.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        // Zero stands for "past the end"; no rule matches a zero second byte, so the last byte
        // never pairs with anything.
        const unsigned char next = i + 1 < n ? static_cast<unsigned char>(t[i + 1]) : 0;
        size_t start = i;
        // CR and LF count as blanks here, so line breaks end up in Text runs.
        if (IsBlank(c)) {
            while (i < n && IsBlank(static_cast<unsigned char>(t[i]))) ++i;
            add(start, i, TSqlTokenKind::Text);
        } else if (c == '-' && next == '-') {
            while (i < n && t[i] != '\r' && t[i] != '\n') ++i;
            add(start, i, TSqlTokenKind::Comment);
        } else if (c == '/' && next == '*') {
            int depth = 0;
            while (i < n) {
                if (t[i] == '/' && i + 1 < n && t[i + 1] == '*') {
                    ++depth;
                    i += 2;
                } else if (t[i] == '*' && i + 1 < n && t[i + 1] == '/') {
                    i += 2;
                    if (--depth == 0) break;
                } else {
                    ++i;
                }
            }
            add(start, i, TSqlTokenKind::Comment);
        } else if (c == '\'' || c == '"') {
            i = QuotedEnd(t, i, static_cast<char>(c));
            add(start, i, TSqlTokenKind::String);
        } else if ((c == 'N' || c == 'n') && next == '\'') {
            i = QuotedEnd(t, i + 1, '\'');
            add(start, i, TSqlTokenKind::String);
        } else if (c == '[') {
            // A doubled ] inside the brackets stands for itself, as in [a]]b].
            i = QuotedEnd(t, i, ']');
            add(start, i, TSqlTokenKind::Identifier);
        } else if (IsDigit(c) || (c == '.' && IsDigit(next))) {
            // The hex run may be empty, so "0x" alone is a two-byte Number.
            if (c == '0' && (next == 'x' || next == 'X')) {
                i += 2;
                while (i < n && IsHexDigit(static_cast<unsigned char>(t[i]))) ++i;
            } else {
                while (i < n && IsDigit(static_cast<unsigned char>(t[i]))) ++i;
                if (i < n && t[i] == '.') {
                    ++i;
                    while (i < n && IsDigit(static_cast<unsigned char>(t[i]))) ++i;
                }
                // The exponent is taken only when digits follow the e or its sign: "1e5" is one
                // number, while in "1ex" the number ends at "1" and "ex" becomes a word.
                if (i < n && (t[i] == 'e' || t[i] == 'E')) {
                    size_t j = i + 1;
                    if (j < n && (t[j] == '+' || t[j] == '-')) ++j;
                    if (j < n && IsDigit(static_cast<unsigned char>(t[j]))) {
                        i = j;
                        while (i < n && IsDigit(static_cast<unsigned char>(t[i]))) ++i;
                    }
                }
            }
            add(start, i, TSqlTokenKind::Number);
        } else if (IsWordStart(c)) {
            while (i < n && IsWordChar(static_cast<unsigned char>(t[i]))) ++i;
            // Type names such as int and varchar are in the keyword list, so they are styled as
            // keywords too.
            add(start, i,
                IsTransactSqlKeyword(t.substr(start, i - start)) ? TSqlTokenKind::Keyword : TSqlTokenKind::Identifier);
        } else if (IsSymbol(c)) {
            ++i;
            add(start, i, TSqlTokenKind::Symbol);
        } else {
            // Any other byte, such as $, ? or a lone ], becomes one byte of Text and merges with
            // touching Text.
            ++i;
            add(start, i, TSqlTokenKind::Text);
        }
    }
    return tokens;
}

bool IsTransactSqlKeyword(std::string_view Word) {
    // Words over 64 bytes are refused before the copy; only A to Z are lowered, so a word holding
    // bytes of 0x80 and up never matches.
    if (Word.empty() || Word.size() > 64) return false;
    std::string lower(Word);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return KeywordSet().count(lower) != 0;
}

// Order does not matter because only set membership is used; entries must be lower-case, since
// lookups lower the word first.
const char* TransactSqlKeywords() {
    return "add all alter and any as asc authorization backup begin between break browse bulk by "
           "cascade case check checkpoint close clustered coalesce collate column commit compute "
           "constraint contains containstable continue convert create cross current current_date "
           "current_time current_timestamp current_user cursor database dbcc deallocate declare "
           "default delete deny desc differential disk distinct distributed double drop dump else "
           "end errlvl escape except exec execute exists exit external fetch file fillfactor for "
           "foreign format freetext freetexttable from full function goto grant group having "
           "holdlock identity identity_insert identitycol if in index init inner insert intersect "
           "into is join key kill left like lineno load log merge national next nocheck "
           "nonclustered noinit norecovery not null nullif of off offsets on open opendatasource "
           "openquery openrowset openxml option or order outer over percent pivot plan precision "
           "primary print proc procedure public raiserror read readtext reconfigure recovery "
           "references replication restore restrict return revert revoke right rollback rowcount "
           "rowguidcol rule save schema securityaudit select semantickeyphrasetable "
           "semanticsimilaritydetailstable semanticsimilaritytable session_user set setuser "
           "shutdown some statistics stats system_user table tablesample textsize then to top tran "
           "transaction trigger truncate try_convert tsequal union unique unpivot update "
           "updatetext use user values varying view waitfor when where while with within "
           "writetext local fast_forward forward_only static dynamic keyset scroll "
           "read_only optimistic global nowait returns output go "
           "bigint binary bit char date datetime datetime2 decimal float image int money nchar "
           "ntext numeric nvarchar real smalldatetime smallint smallmoney sql_variant text "
           "time timestamp tinyint uniqueidentifier varbinary varchar xml";
}

// None of these names is in the keyword list, so the tokenizer styles them as Identifier.
const char* TransactSqlFunctions() {
    return "abs avg cast ceiling charindex count datalength dateadd datediff datename datepart "
           "day db_id db_name floor getdate getutcdate isnull len lower ltrim max min month newid "
           "object_id object_name replace replicate round rtrim space str stuff substring sum "
           "upper year";
}

} // namespace znx::editor
