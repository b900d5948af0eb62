#pragma once
// The task dialog's rules, free of any window toolkit: the kind choice and
// the kind rule, the close check, what "Přidat" adds, the command text as
// lines and the time-out field's number. Texts are in the system code page.

#include <string>
#include <string_view>

#include "storage/PLVIni.h"

namespace znx::editor {

// The five choice texts of the kind box, in the order of their choices
// (KORAL, KASTELAN, PARADOX, PARADOX_R, CS_ALL).
TStrings KindChoiceTexts();
// The keyword of a choice, and the choice of a keyword compared exactly (0
// for any other keyword).
std::string KeywordOfChoice(int Choice);
int ChoiceOfKeyword(const std::string& Keyword);

// Which of the target list and the two picking boxes the kind shows.
struct TKindVisibility {
    bool Databases; // GroupBoxCS
    bool Folders;   // GroupBoxPX
    bool Targets;   // ListBoxCatalog and its label
};
TKindVisibility KindRule(int Choice);

// The characters (bytes) of the text whose codes are 32 or higher, in order.
std::string StripControlChars(std::string_view Text);

// The close check for OK: a name, and a command text (all lines, each
// followed by CR LF) that keeps a character once control characters are gone.
bool MayClose(const std::string& Name, const TStrings& SqlLines);
// The message shown when the check fails.
std::string IncompleteMessage();
// The question of "Ubrat" (and of deleting a task in the main window).
std::string DeleteQuestion();

// The editor's text split into lines at CR LF, CR or LF; a final line break
// ends the last line and opens no new one; an empty text has no lines.
TStrings SqlLinesOfText(std::string_view Text);
// The lines joined, each followed by the line break.
std::string TextOfSqlLines(const TStrings& Lines, std::string_view LineBreak);

// The time-out field: any 32-bit integer with an optional sign, blanks
// around it allowed; the number, or 0 for an empty field or other text.
int TimeoutOfText(std::string_view Text);
// Whether the text may stand in the field while typing: the empty text, a
// sign alone, or a 32-bit integer with an optional sign (blanks around allowed).
bool TimeoutInputAllowed(std::string_view Text);

// "Přidat" of the database box: the index of the list entry to add, the
// selected entry when the edit field shows it, else the entry whose text
// equals the typed text exactly; -1 when none (nothing is added).
int CatalogEntryToAdd(const TStrings& Entries, int SelectedIndex, const std::string& Typed);
// "Přidat" of the folder box: an empty path is not added (it would leave a
// gap in the stored list).
bool FolderToAdd(const std::string& Path);

} // namespace znx::editor
