/*
 * Gives the core data module its Win32 dialogs, both opened over whichever window is active, and
 * keeps the program's instance in a global pointer that the caller sets and clears.
 */
#include "editor/win32/data.h"

#include "editor/win32/ConnEdit.h"
#include "editor/win32/Controls.h"

namespace znx::editor {
namespace {

TMainData* g_mainData = nullptr;

} // namespace

TMainData::TMainData()
    : TMainDataCore([](const std::string& current) { return EditConnectionString(current, GetActiveWindow()); },
                    [](const std::string& message) { ShowErrorBox(message, GetActiveWindow()); }) {}

TMainData* MainData() { return g_mainData; }
void SetMainData(TMainData* Data) { g_mainData = Data; }

} // namespace znx::editor
