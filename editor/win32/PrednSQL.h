#pragma once
// The predefined commands dialog of the Win32 view.

#include <windows.h>

#include "storage/PLVIni.h"

namespace znx::editor {

// Shows the templates; true when the user chose one, and then its lines have
// been appended to Lines. False leaves Lines untouched.
bool SelectPredefinedSQL(TStrings& Lines, HWND Owner = nullptr);

} // namespace znx::editor
