#pragma once
// The Qt view's data module: the core's data module with the Qt
// connection-string dialog and the Qt standard error box.

#include "editor/core/DataModule.h"

namespace znx::editor {

class TMainData : public TMainDataCore {
public:
    TMainData();
};

// The program-wide instance, created before the main window.
TMainData* MainData();
// Installs the program-wide instance (the program at start-up, tests with their own).
void SetMainData(TMainData* Data);

} // namespace znx::editor
