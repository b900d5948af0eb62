/*
 * Maps task kind keywords to the runner's kind numbers, the editor's dialog positions and its
 * display names through one static table. It also reads and writes the numbered key lists that
 * hold a task's commands and targets in an INI section. Readers stop at the first gap in a list,
 * so the writer deletes every key of a base name before renumbering from 0.
 */
#include "storage/TaskFile.h"

#include "platform/text.h"

namespace znx {

const std::array<TTaskKindInfo, 5>& TaskKinds() {
    // Dialog order differs from kind order: CS_ALL is the runner's kind 3 but the editor's choice
    // 4, and the two folder kinds take choices 2 and 3.
    static const std::array<TTaskKindInfo, 5> kinds{{
        {"KORAL", tkKoral, 0, "Koral/Korálek CS, Kuryr", "Koral/Korálek"},
        {"KASTELAN", tkKastelan, 1, "Kastelán CS", "Kastelán"},
        {"CS_ALL", tkCsAll, 4, "Hromadně Koral/Korálek CS, Kastelán, Kuryr", "Hromadně CS"},
        {"PARADOX", tkParadox, 2, "Složka s daty (např. Korálíček PX, SHARED CS)", "Složka"},
        {"PARADOX_R", tkParadoxR, 3, "Složka s daty včetně podsložek (např. Korálíček PX, SHARED CS)",
         "Složka a podsložky"},
    }};
    // A function-local static, built once on first call, so the returned reference stays valid for
    // the program's life.
    return kinds;
}

TaskKind TaskTypeOf(const std::string& TypeText) {
    // Unlike the editor's lookups below, the match ignores case, so "koral" gives tkKoral.
    for (const auto& k : TaskKinds())
        if (SameTextAZ(TypeText, k.Keyword)) return k.Kind;
    return tkNone;
}

std::string KindDisplayName(const std::string& Keyword) {
    // The comparison is exact: "koral" is not found and is returned as written.
    for (const auto& k : TaskKinds())
        if (Keyword == k.Keyword) return SysText(k.DisplayName);
    return Keyword;
}

int KindDialogIndex(const std::string& Keyword) {
    for (const auto& k : TaskKinds())
        if (Keyword == k.Keyword) return k.DialogIndex;
    // An unknown keyword selects choice 0, which is KORAL's position.
    return 0;
}

std::string KindKeywordOfDialogIndex(int Index) {
    for (const auto& k : TaskKinds())
        if (k.DialogIndex == Index) return k.Keyword;
    // An index with no entry, such as 5 or -1, falls back to KORAL, the first entry.
    return TaskKinds()[0].Keyword;
}

TStrings ReadNumberedList(TCustomIniFile& Ini, const std::string& Section, const std::string& Base) {
    TStrings list;
    for (int i = 0;; ++i) {
        std::string value = Ini.ReadString(Section, Base + std::to_string(i), "");
        // A key set to an empty value ends the list like a missing one, since both read back as
        // the empty default; with SQL0 and SQL2 but no SQL1, only SQL0 is returned.
        if (value.empty()) break;
        list.push_back(std::move(value));
    }
    return list;
}

TStrings ReadCommandLines(TCustomIniFile& Ini, const std::string& Section) {
    std::string single = Ini.ReadString(Section, TaskKeys::Sql, "");
    // A non-empty unnumbered key replaces the numbered list entirely: SQL=a with SQL0=b yields
    // just {a}.
    if (!single.empty()) return {single};
    return ReadNumberedList(Ini, Section, TaskKeys::Sql);
}

TStrings ReadCatalogs(TCustomIniFile& Ini, const std::string& Section) {
    return ReadNumberedList(Ini, Section, TaskKeys::RunnerCatalog);
}

int ReadTimeout(TCustomIniFile& Ini, const std::string& Section) {
    return Ini.ReadInteger(Section, TaskKeys::RunnerTimeout, -1);
}

TStrings ReadKeyList(TCustomIniFile& Ini, const std::string& Section, const std::string& Base) {
    TStrings list;
    std::string unnumbered = Ini.ReadString(Section, Base, "");
    // Unlike ReadCommandLines, both forms are kept: SQL=a with SQL0=b yields {a, b}.
    if (!unnumbered.empty()) list.push_back(unnumbered);
    TStrings numbered = ReadNumberedList(Ini, Section, Base);
    list.insert(list.end(), numbered.begin(), numbered.end());
    return list;
}

namespace {
// Base followed by a decimal number without leading zeros, or Base alone.
bool IsListKey(const std::string& name, const std::string& base) {
    // The prefix compares without regard to case, so "sql3" counts for base "SQL"; "SQL03" fails
    // the leading-zero rule and "SQLX" the digit check.
    if (name.size() < base.size() || !AnsiSameText(name.substr(0, base.size()), base)) return false;
    std::string digits = name.substr(base.size());
    if (digits.empty()) return true;
    if (digits.size() > 1 && digits[0] == '0') return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    return true;
}
} // namespace

void WriteKeyList(TCustomIniFile& Ini, const std::string& Section, const std::string& Base, const TStrings& List) {
    TStrings names;
    Ini.ReadSection(Section, names);
    for (const std::string& name : names)
        if (!name.empty() && IsListKey(name, Base)) Ini.DeleteKey(Section, name);
    int i = 0;
    for (const std::string& entry : List) {
        if (Trim(entry).empty()) continue; // the file cannot hold an empty entry
        // The counter advances only for written entries, so {"a", " ", "b"} becomes Base0=a and
        // Base1=b, with no gap for ReadNumberedList to stop at.
        Ini.WriteString(Section, Base + std::to_string(i++), entry);
    }
}

void SaveTask(TCustomIniFile& Ini, const std::string& Section, const std::string& Name, const std::string& TypeKeyword,
              int Timeout, const TStrings& SqlLines, const TStrings& Targets) {
    Ini.WriteString(Section, TaskKeys::Name, Name);
    Ini.WriteString(Section, TaskKeys::Type, TypeKeyword);
    Ini.WriteInteger(Section, TaskKeys::Timeout, Timeout);
    WriteKeyList(Ini, Section, TaskKeys::Sql, SqlLines);
    WriteKeyList(Ini, Section, TaskKeys::Catalog, Targets);
}

} // namespace znx
