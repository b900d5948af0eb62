#pragma once
// The editor's task list and the task values its commands hand to the task
// dialog and back, free of any window toolkit: both views (Qt on Linux,
// Win32 on Windows) build their list and their commands on these.

#include <functional>
#include <string>
#include <vector>

#include "storage/PLVIni.h"

namespace znx::editor {

// One row of the main window's list: name, kind column, first command line.
struct TTaskRow {
    std::string Name;
    std::string Kind;
    std::string Command;
};

// The rows of all tasks in file order; Sections receives the section names
// (task IDs), entry i belonging to row i.
std::vector<TTaskRow> ReadTaskRows(TCustomIniFile& Ini, TStrings& Sections);

// What the task dialog edits.
struct TTaskValues {
    std::string Name;
    std::string TypeKeyword = "KORAL";
    TStrings SqlLines;
    int Timeout = 600;
    TStrings Targets;
};

// The values of a new task: no name, KORAL, 600, no lines, no targets.
TTaskValues NewTaskValues();
// The values of an existing task for editing: the name as the list shows it,
// the keyword upper-cased (a to z), the time-out (600 when missing), the
// command lines and the targets with the editor's list reader.
TTaskValues ReadTaskValues(TCustomIniFile& Ini, const std::string& Section, const std::string& ShownName);
// Saves a confirmed dialog's values into the section.
void SaveTaskValues(TCustomIniFile& Ini, const std::string& Section, const TTaskValues& Values);

// The row to select after a delete: with two or more rows the row at
// LastIndex when it exists, else the last; with one row that row; else -1.
int RowAfterDelete(int LastIndex, int RowCount);

// A task ID from the standard text of a new GUID: upper case, every "{" and
// "}" removed. An empty text (the generator failed) raises
// "Chyba při vytváření GUID".
std::string TaskIdFromGuidText(const std::string& GuidText);

// The task definition file beside the executable ("\VYKONAR.INI" on Windows;
// "/vykonar.ini" on Linux, the runner's default name there) and the help page.
std::string EditorTaskFilePath();
std::string EditorHelpFilePath();

// The runner's command line that runs one task: "vykonar /A<ID>".
std::string RunnerCommandLine(const std::string& TaskId);
// The status bar's text for the selected task ("ID činnosti: <ID>"), empty
// when no task is selected.
std::string TaskIdStatusText(const std::string& TaskId);

} // namespace znx::editor
