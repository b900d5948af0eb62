#pragma once
// The six predefined command templates, in the order the dialog lists them.
// Texts are in the system code page.

#include <string>

#include "storage/PLVIni.h"

namespace znx::editor {

int TemplateCount();
// The list entry of a template; empty for an index out of range.
std::string TemplateCaption(int Index);
// The lines of a template in order; none for an index out of range.
TStrings TemplateLines(int Index);

} // namespace znx::editor
