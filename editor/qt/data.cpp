/*
 * Gives the Qt data module the connection-string dialog and the error box as its callbacks, and
 * keeps one program-wide instance pointer that stays null until SetMainData installs one.
 */
#include "editor/qt/data.h"

#include "editor/qt/ConnEdit.h"
#include "editor/qt/Dialogs.h"

namespace znx::editor {
namespace {

TMainData* g_mainData = nullptr;

} // namespace

TMainData::TMainData()
    : TMainDataCore([](const std::string& current) { return FromQ(EditConnectionString(ToQ(current))); },
                    [](const std::string& message) { ShowErrorBox(ToQ(message)); }) {}

TMainData* MainData() { return g_mainData; }
void SetMainData(TMainData* Data) { g_mainData = Data; }

} // namespace znx::editor
