/*
 * Gets the server's connection string when the editor's data module is created. PrepareConnection
 * checks that a server product is installed and reads the saved string from the current user's
 * registry. When asked to, or when no string is saved, it lets the editor callback change the
 * string and saves the result. DataModuleCreate then lists the catalogs into Catalogs, and
 * failures derived from std::exception go to the reporter callback instead of escaping.
 */
#include "editor/core/DataModule.h"

#include <exception>

#include "platform/error.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace znx::editor {
namespace {

// The presence keys of the two server products and the editor's own value.
constexpr const char* KastelanKey = "SOFTWARE\\ZNX\\KastlSrv";
constexpr const char* KoralKey = "SOFTWARE\\ZNX\\KorlSrv";
constexpr const char* ZnxKey = "Software\\ZNX";
constexpr const char* PlanoraKey = "Software\\ZNX\\Planora";
constexpr const char* AdoStringValue = "ADOString";

// The server product counts as installed when one of its keys opens with
// full access; neither key is ever created.
bool ServerProductKeyFound() {
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    // The second key is tried only when the first does not open, and CloseKey runs either way.
    bool found = reg.OpenKey(KastelanKey, false);
    if (!found) found = reg.OpenKey(KoralKey, false);
    reg.CloseKey();
    return found;
}

} // namespace

TMainDataCore::TMainDataCore(TConnectionEditor Editor, TErrorReporter Reporter)
    : FEditor(std::move(Editor)), FReporter(std::move(Reporter)) {
    DBse.DefaultDatabase = "master";
}

bool TMainDataCore::PrepareConnection(bool ForceEditor) {
    // The connection is closed even when no product is found, and in that case ConnectionString
    // keeps its previous value.
    DBse.Close();
    if (!ServerProductKeyFound()) return false;

    TRegistry reg(KEY_ALL_ACCESS); // HKEY_CURRENT_USER
    // Opening with create set makes the parent key exist before the value's own key is read or
    // created.
    reg.OpenKey(ZnxKey, true);
    reg.CloseKey();
    std::string value;
    if (reg.OpenKey(PlanoraKey, false)) value = reg.ReadString(AdoStringValue);
    reg.CloseKey();

    if (ForceEditor || value.empty()) {
        // Without an editor callback, the saved or empty value is written back unchanged.
        if (FEditor) value = FEditor(value);
        // Written after every showing, also when the dialog was cancelled.
        if (!reg.OpenKey(PlanoraKey, true))
            throw Error(Format(SysText("Nelze zapsat nastavení do registru (klíč \"%s\")"), PlanoraKey));
        reg.WriteString(AdoStringValue, value);
        reg.CloseKey();
    }
    DBse.ConnectionString = value;
    return true;
}

void TMainDataCore::LoadCatalogs(TStrings* List) {
    if (!List) return;
    bool failed = false;
    std::string failure;
    try {
        List->clear();
        for (std::string& name : DBse.ListCatalogs()) List->push_back(std::move(name));
    } catch (const std::exception& e) {
        failed = true;
        failure = e.what();
    }
    try {
        DBse.Close();
    } catch (const std::exception& e) {
        // A failure in Close is reported only when the listing succeeded, so the first failure's
        // text wins; Close is attempted either way.
        if (!failed) failure = e.what();
        failed = true;
    }
    if (failed && FReporter) FReporter(failure);
}

void TMainDataCore::DataModuleCreate() {
    try {
        ServerInstalled = PrepareConnection(false);
    } catch (const std::exception& e) {
        ServerInstalled = false;
        if (FReporter) FReporter(e.what());
        return;
    }
    if (ServerInstalled) {
        // Catalogs is created only when a server product was found; otherwise it is left as it
        // was.
        Catalogs = std::make_unique<TStrings>();
        LoadCatalogs(Catalogs.get());
    }
}

} // namespace znx::editor
