#pragma once
// The Win32 view's data module: the core's data module with the Win32
// connection-string dialog and the system's error box.

#include "editor/core/DataModule.h"

namespace znx::editor {

class TMainData : public TMainDataCore {
public:
    TMainData();
};

// The program-wide instance, created before the main window.
TMainData* MainData();
void SetMainData(TMainData* Data);

} // namespace znx::editor
