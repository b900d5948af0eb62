/*
 * Runs the modal predefined-commands dialog. The dialog procedure lists the template captions and,
 * on OK or a double click, copies the chosen template's lines into the TStrings whose address
 * arrived through DialogBoxParamA and is kept in DWLP_USER. SelectPredefinedSQL lets the dialog
 * fill a local list and appends it to the caller's only after an IDOK result.
 */
#include "editor/win32/PrednSQL.h"

#include "editor/core/Templates.h"
#include "editor/win32/resource.h"

namespace znx::editor {
namespace {

INT_PTR CALLBACK PrednSQLProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        HWND list = GetDlgItem(dialog, IDC_LISTBOX);
        for (int i = 0; i < TemplateCount(); ++i)
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TemplateCaption(i).c_str()));
        SendMessageA(list, LB_SETCURSEL, 0, 0); // FormCreate: entry 0
        SetFocus(list);
        return FALSE; // the focus is set
    }
    case WM_CLOSE: // the close box cancels
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_LISTBOX:
            // Only a double click confirms here; other list notifications reach the break and get
            // default handling.
            if (HIWORD(wParam) != LBN_DBLCLK) break;
            [[fallthrough]]; // ListBoxDblClick: as OK
        case IDOK: {
            const LRESULT index = SendDlgItemMessageA(dialog, IDC_LISTBOX, LB_GETCURSEL, 0, 0);
            if (index == LB_ERR) return TRUE; // nothing selected confirms nothing
            auto* lines = reinterpret_cast<TStrings*>(GetWindowLongPtrA(dialog, DWLP_USER));
            for (std::string& line : TemplateLines(static_cast<int>(index))) lines->push_back(std::move(line));
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDC_PREDN_STORNO:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDCANCEL: // Esc is not bound to "Storno"
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

bool SelectPredefinedSQL(TStrings& Lines, HWND Owner) {
    TStrings chosen;
    // Only the OK and double-click paths end with IDOK. The close box, Storno and a failed dialog
    // creation (-1) all return false with Lines unchanged.
    if (DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PREDNSQL), Owner, PrednSQLProc,
                        reinterpret_cast<LPARAM>(&chosen)) != IDOK)
        return false;
    Lines.insert(Lines.end(), chosen.begin(), chosen.end());
    return true;
}

} // namespace znx::editor
