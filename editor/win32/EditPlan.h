#pragma once
// The task editor dialog of the Win32 view.

#include <windows.h>

#include "editor/core/TaskList.h"

namespace znx::editor {

// Shows the dialog for one task; true when it was closed with OK, and then
// Values holds the user's input. On false Values is unchanged.
bool ExecuteEditPlan(TTaskValues& Values, HWND Owner = nullptr);

// Colours the SQL editor (a RichEdit control) by the core's tokenizer:
// comments olive and italic, numbers navy, strings purple, symbols blue,
// keywords bold, the rest in the window text colour; Courier New 10 pt.
void ColourSqlEditor(HWND Editor);

} // namespace znx::editor
