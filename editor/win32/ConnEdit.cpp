/*
 * Runs the Windows connection-string dialog: the user picks either a data-link (.udl) file from
 * the OLE DB Data Links folder or a typed connection string, the latter optionally built in a
 * second dialog from server, login and database fields. Each dialog receives its state struct
 * through DialogBoxParamA's lParam, stores it in DWLP_USER at WM_INITDIALOG and writes Result only
 * on OK. A data-link choice travels as "FILE NAME=" followed by the full path; ShowString splits
 * it back into the controls and ResultString rebuilds it.
 */
#include "editor/win32/ConnEdit.h"

#include <commdlg.h>

#include <vector>

#include "editor/core/ConnBuild.h"
#include "editor/win32/Controls.h"
#include "editor/win32/resource.h"
#include "platform/dataaccess.h"
#include "platform/handle.h"
#include "platform/text.h"

namespace znx::editor {
namespace {

// Marks a data-link string; it is compared without regard to case, so "file name=" counts too.
const std::string FileNamePrefix = "FILE NAME=";

bool StartsWithFileName(const std::string& text) {
    // Texts shorter than the prefix are rejected before substr; e.g. "FILE" is not a file string.
    return text.size() >= FileNamePrefix.size() && SameTextAZ(text.substr(0, FileNamePrefix.size()), FileNamePrefix);
}

// Input is what the caller passed; Result is read only when the dialog ended with OK.
struct TConnEditState {
    std::string Input;
    std::string Result;
};

void UpdateEnabled(HWND dialog) {
    // The checked radio button decides which pair of controls is enabled; the other pair is
    // disabled.
    const bool link = IsDlgButtonChecked(dialog, IDC_RBDATALINK) == BST_CHECKED;
    EnableWindow(GetDlgItem(dialog, IDC_CBDATALINK), link);
    EnableWindow(GetDlgItem(dialog, IDC_BTNBROWSE), link);
    EnableWindow(GetDlgItem(dialog, IDC_EDCONNSTRING), !link);
    EnableWindow(GetDlgItem(dialog, IDC_BTNBUILD), !link);
}

void ShowString(HWND dialog, const std::string& text) {
    if (StartsWithFileName(text)) {
        std::string file = text.substr(FileNamePrefix.size());
        // A file of the data-link folder is shown by its name alone.
        const std::string folder = DataLinkFolder() + "\\";
        // The name alone is shown only for a file directly in the folder: longer than the folder
        // path, starting with it regardless of case, and with no further backslash. E.g. "...\Data
        // Links\a.udl" shows "a.udl", while "...\Data Links\sub\a.udl" keeps the full path.
        if (file.size() > folder.size() && AnsiSameText(file.substr(0, folder.size()), folder) &&
            file.find('\\', folder.size()) == std::string::npos)
            file = file.substr(folder.size());
        SetItemText(dialog, IDC_CBDATALINK, file);
        CheckRadioButton(dialog, IDC_RBDATALINK, IDC_RBCONNSTRING, IDC_RBDATALINK);
    } else {
        SetItemText(dialog, IDC_EDCONNSTRING, text);
        CheckRadioButton(dialog, IDC_RBDATALINK, IDC_RBCONNSTRING, IDC_RBCONNSTRING);
    }
    UpdateEnabled(dialog);
}

std::string ResultString(HWND dialog) {
    // With the string button checked the text is returned as typed, untrimmed and possibly empty.
    if (IsDlgButtonChecked(dialog, IDC_RBDATALINK) != BST_CHECKED) return ItemText(dialog, IDC_EDCONNSTRING);
    std::string file = Trim(ItemText(dialog, IDC_CBDATALINK));
    // An empty data-link box gives an empty string, not the bare prefix.
    if (file.empty()) return {};
    // A bare name, with neither kind of slash, is taken as a file of the data-link folder, undoing
    // ShowString's shortening.
    if (file.find('\\') == std::string::npos && file.find('/') == std::string::npos)
        file = DataLinkFolder() + "\\" + file;
    char full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameA(file.c_str(), sizeof full, full, nullptr);
    // GetFullPathNameA returns the needed size when the buffer is too small, so the path is
    // replaced only when the absolute form fits; otherwise the unexpanded path is kept.
    if (length > 0 && length < sizeof full) file.assign(full, length);
    return FileNamePrefix + file;
}

void BrowseClick(HWND dialog) {
    char file[MAX_PATH * 4] = {};
    const std::string folder = DataLinkFolder();
    // Pairs of description and pattern separated by NULs, which std::string carries inside it;
    // c_str's own terminator supplies the second NUL that ends the list.
    const std::string filter = SysText("Datová propojení (*.udl)") + '\0' + "*.udl" + '\0' +
                               SysText("Všechny soubory (*.*)") + '\0' + "*.*" + '\0';
    const std::string title = SysText("Vyberte soubor s datovým propojením");
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dialog;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // A chosen file goes back through ShowString, so a file of the data-link folder shows by name
    // and the data-link button becomes checked.
    if (GetOpenFileNameA(&ofn)) ShowString(dialog, FileNamePrefix + file);
}

// ------------------------------------------------------------ the builder

struct TBuildState {
    TConnBuildFields Fields;
    std::string Result;
};

void UpdateBuildEnabled(HWND dialog) {
    // Index 0 is SQL Server login with name and password; only then are user and password
    // editable.
    const bool login = SendDlgItemMessageA(dialog, IDC_CBAUTHENTICATION, CB_GETCURSEL, 0, 0) == 0;
    EnableWindow(GetDlgItem(dialog, IDC_EDUSER), login);
    EnableWindow(GetDlgItem(dialog, IDC_EDPASSWORD), login);
}

TConnBuildFields FieldsOfDialog(HWND dialog, const TConnBuildFields& shown) {
    TConnBuildFields fields;
    fields.Server = ItemText(dialog, IDC_EDSERVER);
    fields.Integrated = SendDlgItemMessageA(dialog, IDC_CBAUTHENTICATION, CB_GETCURSEL, 0, 0) == 1;
    fields.User = ItemText(dialog, IDC_EDUSER);
    fields.Password = ItemText(dialog, IDC_EDPASSWORD);
    fields.Database = ItemText(dialog, IDC_CBDATABASE);
    // Other is copied from the fields first parsed, as the dialog has no control for it, so OK
    // keeps it in the rebuilt string.
    fields.Other = shown.Other;
    return fields;
}

void TestClick(HWND dialog, const TBuildState& state) {
    // The typed database is saved before FillCombo replaces the list and set back after, so a test
    // does not change the choice.
    const std::string database = ItemText(dialog, IDC_CBDATABASE);
    try {
        TDataConnection connection;
        connection.ConnectionString = ConnectionStringOf(FieldsOfDialog(dialog, state.Fields));
        connection.Open();
        const std::vector<std::string> names = connection.ListCatalogs();
        connection.Close();
        FillCombo(GetDlgItem(dialog, IDC_CBDATABASE), names);
        SetItemText(dialog, IDC_CBDATABASE, database);
        std::string list;
        // Names are joined with ", "; an empty list is reported with the word for none.
        for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
        ShowPlainMessage(Format(SysText("Připojení k serveru proběhlo úspěšně. Databáze na serveru: %s."),
                                list.empty() ? SysText("žádné") : list),
                         dialog);
    } catch (const std::exception& e) {
        // Any failure to open or list is shown in an error box with the exception's text, and the
        // builder stays open.
        ShowErrorBox(Format(SysText("Připojení k serveru se nezdařilo: %s"), std::string(e.what())), dialog);
    }
}

INT_PTR CALLBACK BuildProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Read anew for each message; WM_INITDIALOG stores lParam here, and the WM_COMMAND cases rely
    // on that.
    auto* state = reinterpret_cast<TBuildState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        state = reinterpret_cast<TBuildState*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        HWND auth = GetDlgItem(dialog, IDC_CBAUTHENTICATION);
        FillCombo(auth, {SysText("Přihlášení SQL Serveru (jméno a heslo)"), SysText("Integrované přihlášení systému")});
        // Integrated selects index 1, else 0, matching the order the combo was filled in.
        SendMessageA(auth, CB_SETCURSEL, state->Fields.Integrated ? 1 : 0, 0);
        SetItemText(dialog, IDC_EDSERVER, state->Fields.Server);
        SetItemText(dialog, IDC_EDUSER, state->Fields.User);
        SetItemText(dialog, IDC_EDPASSWORD, state->Fields.Password);
        SetItemText(dialog, IDC_CBDATABASE, state->Fields.Database);
        UpdateBuildEnabled(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_CBAUTHENTICATION:
            if (HIWORD(wParam) == CBN_SELCHANGE) UpdateBuildEnabled(dialog);
            return TRUE;
        case IDC_BTNTEST:
            TestClick(dialog, *state);
            return TRUE;
        case IDOK:
            // OK rebuilds the string from the controls; Cancel leaves Result empty and the edit
            // box unchanged.
            state->Result = ConnectionStringOf(FieldsOfDialog(dialog, state->Fields));
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        // Commands not handled here return FALSE so the dialog manager's default handling applies.
        break;
    }
    return FALSE;
}

void BuildClick(HWND dialog) {
    TBuildState state;
    // The builder starts from the text now in the edit box, not from the caller's input.
    state.Fields = BuildFieldsOf(ItemText(dialog, IDC_EDCONNSTRING));
    if (DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CONNBUILD), dialog, BuildProc,
                        reinterpret_cast<LPARAM>(&state)) == IDOK)
        SetItemText(dialog, IDC_EDCONNSTRING, state.Result);
}

INT_PTR CALLBACK ConnEditProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<TConnEditState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        state = reinterpret_cast<TConnEditState*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        // The data link files of the folder, by name.
        WIN32_FIND_DATAA found;
        // A missing folder or no .udl file leaves the list empty; directories matching the pattern
        // are skipped.
        const unique_find_handle search(FindFirstFileA((DataLinkFolder() + "\\*.udl").c_str(), &found));
        if (search) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    SendDlgItemMessageA(dialog, IDC_CBDATALINK, CB_ADDSTRING, 0,
                                        reinterpret_cast<LPARAM>(found.cFileName));
            } while (FindNextFileA(search.get(), &found));
        }
        // Runs after the list is filled, so the shown file name sits beside the listed entries.
        ShowString(dialog, state->Input);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_RBDATALINK:
        case IDC_RBCONNSTRING:
            UpdateEnabled(dialog);
            return TRUE;
        case IDC_BTNBROWSE:
            BrowseClick(dialog);
            return TRUE;
        case IDC_BTNBUILD:
            Guarded(dialog, [&] { BuildClick(dialog); }); // a string the builder cannot read is said so
            return TRUE;
        case IDOK:
            state->Result = ResultString(dialog);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

std::string DataLinkFolder() {
    char common[MAX_PATH * 4];
    // GetEnvironmentVariableA returns 0 when the variable is unset and the needed size when it
    // does not fit, so only a fitting value is used; otherwise the usual Common Files path.
    const DWORD length = GetEnvironmentVariableA("CommonProgramFiles", common, sizeof common);
    std::string base = length > 0 && length < sizeof common ? std::string(common, length)
                                                            : std::string("C:\\Program Files\\Common Files");
    return base + "\\System\\OLE DB\\Data Links";
}

std::string EditConnectionString(const std::string& Current, HWND Owner) {
    TConnEditState state;
    state.Input = Current;
    const INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CONNEDIT), Owner,
                                           ConnEditProc, reinterpret_cast<LPARAM>(&state));
    // Cancel or a dialog that could not be shown returns Current unchanged; OK returns Result,
    // which can be empty.
    return result == IDOK ? state.Result : Current;
}

} // namespace znx::editor
