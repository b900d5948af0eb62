#pragma once
// The connection-string dialog of the Win32 view: a data link file (picked
// from the system's data-link folder or browsed for) or a typed connection
// string, which the builder composes from server, authentication, user,
// password and database, with a test of the connection.

#include <windows.h>

#include <string>

namespace znx::editor {

// The system's data-link folder: "%CommonProgramFiles%\System\OLE DB\Data Links".
std::string DataLinkFolder();

// Shows the dialog with the string and returns the result: on OK the typed
// text, or for a data link file "FILE NAME=" and its full path (empty when
// no file is named); on Cancel or close the input unchanged.
std::string EditConnectionString(const std::string& Current, HWND Owner = nullptr);

} // namespace znx::editor
