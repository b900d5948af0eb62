#pragma once
// The about box of the Win32 view, with its link label (TURLLabel).

#include <windows.h>

namespace znx::editor {

// Shows the box modally; its result is ignored.
void ShowAboutBox(HWND Owner = nullptr);

} // namespace znx::editor
