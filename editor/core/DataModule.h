#pragma once
// The editor's data module, free of any window toolkit: whether a server
// product is installed, the editor's connection string in the user's
// registry, its one database connection and the list of the server's
// catalogs. The view supplies the connection-string dialog and the standard
// error box as callbacks.

#include <functional>
#include <memory>
#include <string>

#include "platform/dataaccess.h"
#include "storage/PLVIni.h"

namespace znx::editor {

class TMainDataCore {
public:
    // Shows the connection-string dialog with the current string and returns
    // the result (the input unchanged on Cancel).
    using TConnectionEditor = std::function<std::string(const std::string& Current)>;
    // Shows a message in the standard error box.
    using TErrorReporter = std::function<void(const std::string& Message)>;

    TMainDataCore(TConnectionEditor Editor, TErrorReporter Reporter);
    virtual ~TMainDataCore() = default;

    // The editor's one database connection: SQL Server, default database
    // "master", never a login prompt. Closed except while LoadCatalogs runs;
    // only PrepareConnection sets its connection string.
    znx::TDataConnection DBse;
    // True when a server product key was found at start-up; never changed after.
    bool ServerInstalled = false;
    // The server's catalog names in the server's order; absent (null) when no
    // server product was found at start-up.
    std::unique_ptr<TStrings> Catalogs;

    // Start-up: the presence check, the connection string, the catalog list.
    // An error while preparing the connection is reported, and the editor
    // goes on as if no server product were installed.
    void DataModuleCreate();
    // True when a server product key was found; shows the connection-string
    // dialog when forced or when no string is stored, and stores its result.
    bool PrepareConnection(bool ForceEditor);
    // Refills the list with the server's catalog names; errors are reported.
    // Does nothing for a null list.
    void LoadCatalogs(TStrings* List);

private:
    TConnectionEditor FEditor;
    TErrorReporter FReporter;
};

} // namespace znx::editor
