/*
 * Holds the task dialog's decisions as plain functions over strings and integers, so a view passes
 * in its widgets' contents and applies the answers. The kind choice maps to and from keywords
 * through the task-file kind table, and KindRule turns a choice into which boxes show. Command
 * text moves between the editor and stored lines through SqlLinesOfText and TextOfSqlLines, and
 * MayClose joins those lines again before testing them. The time-out field's reading and its
 * typing filter share one parser, so they accept the same numbers.
 */
#include "editor/core/EditPlanModel.h"

#include <cstdint>
#include <limits>

#include "platform/text.h"
#include "storage/TaskFile.h"

namespace znx::editor {

// Sizes the list by the number of kinds and puts each text at its DialogIndex; a kind whose index
// is negative or past the end is skipped, and a slot that no kind claims stays an empty string.
TStrings KindChoiceTexts() {
    const auto& kinds = TaskKinds();
    TStrings texts(kinds.size());
    for (const TTaskKindInfo& kind : kinds)
        if (kind.DialogIndex >= 0 && static_cast<size_t>(kind.DialogIndex) < texts.size())
            texts[static_cast<size_t>(kind.DialogIndex)] = SysText(kind.DialogText);
    return texts;
}

std::string KeywordOfChoice(int Choice) { return KindKeywordOfDialogIndex(Choice); }

int ChoiceOfKeyword(const std::string& Keyword) { return KindDialogIndex(Keyword); }

// Choices 2 and 3 show the folder box, choice 4 hides both boxes and the target list, and any
// other value, out-of-range ones included, shows the database box and the targets; for example 3
// gives {false, true, true} and 4 gives {false, false, false}.
TKindVisibility KindRule(int Choice) {
    const bool folders = Choice == 2 || Choice == 3;
    const bool bulk = Choice == 4;
    return {!folders && !bulk, folders, !bulk};
}

// Drops every byte below 32, tab, CR and LF included; the unsigned cast keeps bytes of 128 and up,
// which a signed char would see as negative.
std::string StripControlChars(std::string_view Text) {
    std::string result;
    result.reserve(Text.size());
    for (char c : Text)
        if (static_cast<unsigned char>(c) >= 32) result += c;
    return result;
}

bool MayClose(const std::string& Name, const TStrings& SqlLines) {
    if (Name.empty()) return false;
    // Lines that hold only blanks still produce a CR LF each, which the strip removes, so they
    // fail the check; a single space passes because code 32 is kept.
    return !StripControlChars(TextOfSqlLines(SqlLines, "\r\n")).empty();
}

std::string IncompleteMessage() { return SysText("Nemáte vyplněny všechny údaje"); }

std::string DeleteQuestion() { return SysText("Opravdu chcete smazat definici?"); }

TStrings SqlLinesOfText(std::string_view Text) {
    TStrings lines;
    if (Text.empty()) return lines;
    std::string line;
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '\r' || c == '\n') {
            // A CR directly followed by LF counts as one break: "a\r\nb" gives "a", "b", while
            // "a\n\nb" gives "a", "", "b".
            if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += c;
        }
    }
    // A final line break ends the last line; it does not start another.
    const char last = Text.back();
    // "a\n" and "a" both give one line "a"; "\n" gives one empty line.
    if (last != '\r' && last != '\n') lines.push_back(std::move(line));
    return lines;
}

std::string TextOfSqlLines(const TStrings& Lines, std::string_view LineBreak) {
    std::string text;
    for (const std::string& line : Lines) {
        text += line;
        text += LineBreak;
    }
    return text;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// An optional sign and decimal digits that fit in 32 bits.
bool ParseInt32(std::string_view t, int& out) {
    bool negative = false;
    size_t i = 0;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        i = 1;
    }
    // An empty text or a sign with no digits is not a number.
    if (i == t.size()) return false;
    int64_t value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        value = value * 10 + (t[i] - '0');
        // The bound is one past INT32_MAX so that -2147483648 can still parse; it also stops the
        // 64-bit value from growing with long digit runs.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
    }
    if (negative) value = -value;
    // A positive 2147483648 gets past the loop bound and is refused here.
    if (value > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int>(value);
    return true;
}

std::string_view TrimBlanks(std::string_view t) {
    size_t b = 0, e = t.size();
    while (b < e && IsBlank(t[b])) ++b;
    while (e > b && IsBlank(t[e - 1])) --e;
    return t.substr(b, e - b);
}

} // namespace

// Blanks here are only space and tab: " 7 " gives 7, while "" and "12a" give 0.
int TimeoutOfText(std::string_view Text) {
    int value = 0;
    return ParseInt32(TrimBlanks(Text), value) ? value : 0;
}

// Accepts the in-between states of typing, so " -" is allowed while "2147483648" and "1 2" are
// not.
bool TimeoutInputAllowed(std::string_view Text) {
    const std::string_view t = TrimBlanks(Text);
    if (t.empty() || t == "+" || t == "-") return true;
    int value = 0;
    return ParseInt32(t, value);
}

int CatalogEntryToAdd(const TStrings& Entries, int SelectedIndex, const std::string& Typed) {
    const int count = static_cast<int>(Entries.size());
    int index = SelectedIndex;
    // The selection counts only when it is in range and its entry equals the typed text; otherwise
    // the first exact match wins, so with {"a","b","a"}, typed "a" and a stale selection of 1, the
    // result is 0.
    if (index < 0 || index >= count || Entries[static_cast<size_t>(index)] != Typed) {
        index = -1;
        for (int i = 0; i < count; ++i)
            if (Entries[static_cast<size_t>(i)] == Typed) {
                index = i;
                break;
            }
    }
    // An empty entry is never added, even when it is selected or matched by an empty typed text.
    if (index < 0 || Entries[static_cast<size_t>(index)].empty()) return -1;
    return index;
}

bool FolderToAdd(const std::string& Path) { return !Path.empty(); }

} // namespace znx::editor
