/*
 * Maps between the task file's sections and the editor's list rows and dialog values, and builds
 * the paths, IDs and texts that the main window's commands need. Reading goes through the ini
 * object and the task-file helpers for keys, kind names and multi-entry lists. Writing passes the
 * dialog's values straight to SaveTask. ReadTaskRows fills the section list in step with the rows,
 * so a row index also indexes that row's task ID.
 */
#include "editor/core/TaskList.h"

#include "platform/error.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "storage/TaskFile.h"

namespace znx::editor {

std::vector<TTaskRow> ReadTaskRows(TCustomIniFile& Ini, TStrings& Sections) {
    // Cleared first so that entry i matches row i even when the caller passes a list that is
    // already filled.
    Sections.clear();
    Ini.ReadSections(Sections);
    std::vector<TTaskRow> rows;
    rows.reserve(Sections.size());
    for (const std::string& section : Sections) {
        TTaskRow row;
        row.Name = Ini.ReadString(section, TaskKeys::Name, "");
        row.Kind = KindDisplayName(Ini.ReadString(section, TaskKeys::Type, ""));
        row.Command = Ini.ReadString(section, TaskKeys::Sql, "");
        // When the single Sql value is empty, the first entry that ReadKeyList returns is shown
        // instead.
        if (row.Command.empty()) {
            TStrings lines = ReadKeyList(Ini, section, TaskKeys::Sql);
            if (!lines.empty()) row.Command = lines.front();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

TTaskValues NewTaskValues() {
    TTaskValues values;
    values.TypeKeyword = "KORAL";
    values.Timeout = DefaultEditorTimeout;
    return values;
}

TTaskValues ReadTaskValues(TCustomIniFile& Ini, const std::string& Section, const std::string& ShownName) {
    TTaskValues values;
    values.Name = ShownName;
    values.TypeKeyword = UpperCaseAZ(Ini.ReadString(Section, TaskKeys::Type, "KORAL"));
    values.Timeout = Ini.ReadInteger(Section, TaskKeys::Timeout, DefaultEditorTimeout);
    values.SqlLines = ReadKeyList(Ini, Section, TaskKeys::Sql);
    values.Targets = ReadKeyList(Ini, Section, TaskKeys::Catalog);
    return values;
}

void SaveTaskValues(TCustomIniFile& Ini, const std::string& Section, const TTaskValues& Values) {
    SaveTask(Ini, Section, Values.Name, Values.TypeKeyword, Values.Timeout, Values.SqlLines, Values.Targets);
}

int RowAfterDelete(int LastIndex, int RowCount) {
    // Deleting the last of 5 rows leaves 4 rows with LastIndex 4, which is out of range, so row 3
    // is chosen; LastIndex 1 stays 1.
    if (RowCount >= 2) return LastIndex >= 0 && LastIndex < RowCount ? LastIndex : RowCount - 1;
    if (RowCount == 1) return 0;
    return -1;
}

std::string TaskIdFromGuidText(const std::string& GuidText) {
    if (GuidText.empty()) throw Error(SysText("Chyba při vytváření GUID"));
    std::string id;
    id.reserve(GuidText.size());
    // Only A to Z are upper-cased and only the braces are removed, so "{ab-12}" becomes "AB-12".
    for (char c : UpperCaseAZ(GuidText))
        if (c != '{' && c != '}') id += c;
    return id;
}

std::string EditorTaskFilePath() {
#ifdef _WIN32
    return ExtractFileDir(ExecutablePath()) + "\\VYKONAR.INI";
#else
    return ExtractFileDir(ExecutablePath()) + "/vykonar.ini";
#endif
}

#ifndef ZNX_HELP_RELATIVE_DIR
#define ZNX_HELP_RELATIVE_DIR "../share/znx"
#endif

std::string EditorHelpFilePath() {
    const std::string folder = ExtractFileDir(ExecutablePath());
    const std::string beside = folder + PathDelim() + "Planora.html";
#ifndef _WIN32
    // An installed tree keeps the page under <prefix>/share/znx, relative to
    // the program's folder so that the tree may move.
    if (!FileExists(beside)) {
        // Literal pasting joins the macro into the path, so the default gives
        // <folder>/../share/znx/Planora.html, which is then expanded to an absolute path.
        const std::string installed = folder + "/" ZNX_HELP_RELATIVE_DIR "/Planora.html";
        if (FileExists(installed)) return ExpandFileName(installed);
    }
#endif
    // On Windows, and when neither file exists, the path beside the executable is returned anyway.
    return beside;
}

std::string RunnerCommandLine(const std::string& TaskId) { return "vykonar /A" + TaskId; }

std::string TaskIdStatusText(const std::string& TaskId) {
    if (TaskId.empty()) return {};
    return Format(SysText("ID činnosti: %s"), TaskId);
}

} // namespace znx::editor
