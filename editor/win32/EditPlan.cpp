// The task dialog: one task's name, command text, kind, targets and time-out,
// filled in by the caller and handed back on OK.

#include "editor/win32/EditPlan.h"

#include <richedit.h>
#include <shlobj.h>

#include <vector>

#include "editor/core/EditPlanModel.h"
#include "editor/core/SqlTokenizer.h"
#include "editor/win32/Controls.h"
#include "editor/win32/PrednSQL.h"
#include "editor/win32/data.h"
#include "editor/win32/resource.h"
#include "platform/text.h"

namespace znx::editor {
namespace {

// State shared by the dialog procedure and its helpers through DWLP_USER; it lives on
// ExecuteEditPlan's stack for the whole modal run.
struct TEditState {
    // Points at the copy that OK writes into; ExecuteEditPlan moves the copy back to the caller
    // only on IDOK.
    TTaskValues* Values = nullptr;
    // Set while EN_CHANGE triggers recolouring, so a change raised during colouring does not start
    // it again.
    bool Colouring = false;
    std::string LastTimeout; // the time-out field's last allowed text
};

// The RichEdit's own text with CR as the line break, as its positions count.
std::string EditorText(HWND editor) {
    // Asks for the length of the ANSI text in bytes; this sizes the buffer for EM_GETTEXTEX.
    GETTEXTLENGTHEX lengthOf{GTL_DEFAULT | GTL_NUMBYTES, CP_ACP};
    const LRESULT length = SendMessageA(editor, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&lengthOf), 0);
    if (length <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    GETTEXTEX get{};
    get.cb = static_cast<DWORD>(buffer.size());
    get.flags = GT_DEFAULT;
    get.codepage = CP_ACP;
    const LRESULT got =
        SendMessageA(editor, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(buffer.data()));
    // The byte count the control reports, clamped at zero, trims the result; a failed call gives
    // an empty string.
    return std::string(buffer.data(), static_cast<size_t>(got > 0 ? got : 0));
}

// Selects from..to and gives that range one colour, the bold or italic effects, Courier New and a
// size; the selection changes as a side effect, so callers restore it.
void SetFormat(HWND editor, LONG from, LONG to, COLORREF colour, DWORD effects) {
    CHARRANGE range{from, to};
    SendMessageA(editor, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMAT2A format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_FACE | CFM_SIZE;
    format.crTextColor = colour;
    format.dwEffects = effects;
    // yHeight counts twips, 20 to a point.
    format.yHeight = 200; // 10 points
    lstrcpynA(format.szFaceName, "Courier New", LF_FACESIZE);
    SendMessageA(editor, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

// Joins the lines with CRLF for the control, then colours the new text.
void SetSqlText(HWND editor, const TStrings& lines) {
    SetWindowTextA(editor, TextOfSqlLines(lines, "\r\n").c_str());
    ColourSqlEditor(editor);
}

TStrings SqlTextLines(HWND editor) { return SqlLinesOfText(WindowText(editor)); }

// Shows or hides three groups of controls by what KindRule reports for the selected kind; with no
// selection, CB_GETCURSEL's CB_ERR (-1) is passed on as it is.
void ApplyKindRule(HWND dialog) {
    const int choice = static_cast<int>(SendDlgItemMessageA(dialog, IDC_COMBOPROGRAM, CB_GETCURSEL, 0, 0));
    const TKindVisibility shown = KindRule(choice);
    auto show = [dialog](std::initializer_list<int> ids, bool visible) {
        for (int id : ids) ShowWindow(GetDlgItem(dialog, id), visible ? SW_SHOW : SW_HIDE);
    };
    show({IDC_GROUPBOXCS, IDC_COMBOCATALOG, IDC_BUTTON3, IDC_BUTTON4}, shown.Databases);
    show({IDC_GROUPBOXPX, IDC_EDITDATA, IDC_SPEEDBUTTON1, IDC_BUTTON6, IDC_BUTTON7}, shown.Folders);
    show({IDC_LISTBOXCATALOG, IDC_LABEL3}, shown.Targets);
}

// CatalogEntryToAdd picks an entry from the combo's items, its selection and its typed text; a
// negative index adds nothing to the targets.
void Button3Click(HWND dialog) {
    HWND combo = GetDlgItem(dialog, IDC_COMBOCATALOG);
    const TStrings entries = ComboItems(combo);
    const int index =
        CatalogEntryToAdd(entries, static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0)), WindowText(combo));
    if (index >= 0)
        SendDlgItemMessageA(dialog, IDC_LISTBOXCATALOG, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(entries[static_cast<size_t>(index)].c_str()));
}

// Serves the delete buttons of both groups (IDC_BUTTON4 and IDC_BUTTON7); after Yes it removes the
// selected target, and with none selected it does nothing.
void Button4Click(HWND dialog) {
    if (!ConfirmYesNo(DeleteQuestion(), dialog)) return;
    const LRESULT selected = SendDlgItemMessageA(dialog, IDC_LISTBOXCATALOG, LB_GETCURSEL, 0, 0);
    if (selected != LB_ERR) SendDlgItemMessageA(dialog, IDC_LISTBOXCATALOG, LB_DELETESTRING, selected, 0);
}

void Button5Click(HWND dialog) {
    TStrings lines;
    if (SelectPredefinedSQL(lines, dialog)) SetSqlText(GetDlgItem(dialog, IDC_MEMOSQL), lines);
}

// The folder in the data field is added to the targets only when FolderToAdd accepts it.
void Button6Click(HWND dialog) {
    const std::string path = ItemText(dialog, IDC_EDITDATA);
    if (FolderToAdd(path))
        SendDlgItemMessageA(dialog, IDC_LISTBOXCATALOG, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path.c_str()));
}

// The system's folder dialog, in which a folder that does not exist yet can
// be typed; it is created after a question.
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM lParam, LPARAM) {
    // With BIF_VALIDATE, this message arrives when the typed name is not a folder, and lParam is
    // that name. Every branch returns 1, so the dialog stays open; after a folder is created, the
    // user confirms again with it selected.
    if (message == BFFM_VALIDATEFAILEDA) {
        const std::string folder = reinterpret_cast<const char*>(lParam);
        if (!ConfirmYesNo(Format(SysText("Složka \"%s\" neexistuje. Chcete ji vytvořit?"), folder), window))
            return 1; // keep the dialog open
        if (SHCreateDirectoryExA(window, folder.c_str(), nullptr) != ERROR_SUCCESS) {
            ShowErrorBox(Format(SysText("Složku \"%s\" nelze vytvořit"), folder), window);
            return 1;
        }
        // TRUE means lParam is a path rather than an item list.
        SendMessageA(window, BFFM_SETSELECTIONA, TRUE, lParam);
        return 1;
    }
    return 0;
}

void SpeedButton1Click(HWND dialog) {
    char chosen[MAX_PATH] = {};
    BROWSEINFOA info{};
    info.hwndOwner = dialog;
    info.pszDisplayName = chosen;
    // BIF_EDITBOX together with BIF_VALIDATE lets a typed name reach BrowseCallback;
    // BIF_RETURNONLYFSDIRS limits the choice to file-system folders.
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_VALIDATE | BIF_NEWDIALOGSTYLE;
    info.lpfn = BrowseCallback;
    PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&info);
    if (!item) return;
    char path[MAX_PATH] = {};
    // An item without a file-system path leaves the field unchanged; the item list is freed either
    // way.
    if (SHGetPathFromIDListA(item, path)) SetItemText(dialog, IDC_EDITDATA, path);
    CoTaskMemFree(item);
}

// The dialog refuses to close, with a message, while MayClose rejects the name and SQL lines.
bool FormCloseQuery(HWND dialog) {
    if (MayClose(ItemText(dialog, IDC_EDITNAZEV), SqlTextLines(GetDlgItem(dialog, IDC_MEMOSQL)))) return true;
    ShowPlainMessage(IncompleteMessage(), dialog);
    return false;
}

// The kind combo is filled and its first entry selected. The catalog combo is filled only when
// main data exists, a server is installed and a catalog list is present; otherwise it stays empty.
void FormCreate(HWND dialog) {
    HWND program = GetDlgItem(dialog, IDC_COMBOPROGRAM);
    FillCombo(program, KindChoiceTexts());
    SendMessageA(program, CB_SETCURSEL, 0, 0);
    HWND catalog = GetDlgItem(dialog, IDC_COMBOCATALOG);
    const TMainData* data = MainData();
    if (data && data->ServerInstalled && data->Catalogs) {
        FillCombo(catalog, *data->Catalogs);
        if (!data->Catalogs->empty()) SendMessageA(catalog, CB_SETCURSEL, 0, 0);
    }
}

void InitDialog(HWND dialog, TEditState& state) {
    FormCreate(dialog);
    HWND memo = GetDlgItem(dialog, IDC_MEMOSQL);
    // Only EN_CHANGE is requested; it drives recolouring on every edit.
    SendMessageA(memo, EM_SETEVENTMASK, 0, ENM_CHANGE);
    // Raises the limit above the RichEdit default so that long SQL text is not cut.
    SendMessageA(memo, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    const TTaskValues& values = *state.Values;
    SetItemText(dialog, IDC_EDITNAZEV, values.Name);
    SetSqlText(memo, values.SqlLines);
    FillListBox(GetDlgItem(dialog, IDC_LISTBOXCATALOG), values.Targets);
    // The starting time-out is also the first fallback for a rejected keystroke.
    state.LastTimeout = std::to_string(values.Timeout);
    SetItemText(dialog, IDC_TIMEOUTEDIT, state.LastTimeout);
    // Overrides FormCreate's default selection with the stored type keyword.
    SendDlgItemMessageA(dialog, IDC_COMBOPROGRAM, CB_SETCURSEL, ChoiceOfKeyword(values.TypeKeyword), 0);
    // The tool tip of "...".
    HWND tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, dialog, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    // Static so that the text pointer given to the tooltip stays valid after InitDialog returns.
    static std::string hint;
    hint = SysText("Výběr složky s daty");
    TOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    // TTF_IDISHWND makes uId the button's handle; TTF_SUBCLASS lets the tooltip watch the button's
    // mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dialog, IDC_SPEEDBUTTON1));
    tool.lpszText = hint.data();
    SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    // Runs after the kind is set, so the visible groups match it.
    ApplyKindRule(dialog);
    SetFocus(GetDlgItem(dialog, IDC_EDITNAZEV));
}

// A refused close leaves the dialog open and the copy untouched; the values are written only after
// FormCloseQuery passes.
void Confirm(HWND dialog, TEditState& state) {
    if (!FormCloseQuery(dialog)) return;
    TTaskValues& values = *state.Values;
    values.Name = ItemText(dialog, IDC_EDITNAZEV);
    values.Timeout = TimeoutOfText(ItemText(dialog, IDC_TIMEOUTEDIT));
    values.SqlLines = SqlTextLines(GetDlgItem(dialog, IDC_MEMOSQL));
    values.Targets = ListBoxItems(GetDlgItem(dialog, IDC_LISTBOXCATALOG));
    values.TypeKeyword =
        KeywordOfChoice(static_cast<int>(SendDlgItemMessageA(dialog, IDC_COMBOPROGRAM, CB_GETCURSEL, 0, 0)));
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK EditPlanProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG stores the pointer that DialogBoxParamA passes.
    auto* state = reinterpret_cast<TEditState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        InitDialog(dialog, *reinterpret_cast<TEditState*>(lParam));
        // Returning FALSE keeps the dialog manager from moving the focus away from InitDialog's
        // choice, the name field.
        return FALSE; // the focus is set
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) ApplyKindRule(dialog);
        break;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        switch (id) {
        case IDOK: // Enter: OK is not the default button
            return TRUE;
        // This is the visible OK button; it goes through Confirm, which may refuse to close.
        case IDC_BUTTON1:
            Confirm(dialog, *state);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_COMBOPROGRAM:
            if (code == CBN_SELCHANGE) ApplyKindRule(dialog);
            return TRUE;
        case IDC_MEMOSQL:
            // The flag guards against re-entry while the colouring runs.
            if (code == EN_CHANGE && !state->Colouring) {
                state->Colouring = true;
                ColourSqlEditor(GetDlgItem(dialog, IDC_MEMOSQL));
                state->Colouring = false;
            }
            return TRUE;
        case IDC_TIMEOUTEDIT:
            if (code == EN_CHANGE) {
                // Integers only: a keystroke that would make anything else is undone.
                const std::string text = ItemText(dialog, IDC_TIMEOUTEDIT);
                // Only allowed text becomes the fallback; a rejected edit such as "12x" brings
                // back "12" with the caret at its end.
                if (TimeoutInputAllowed(text)) {
                    state->LastTimeout = text;
                } else {
                    // The restored text was accepted before, so the EN_CHANGE this raises only
                    // stores it again.
                    SetItemText(dialog, IDC_TIMEOUTEDIT, state->LastTimeout);
                    SendDlgItemMessageA(dialog, IDC_TIMEOUTEDIT, EM_SETSEL, state->LastTimeout.size(),
                                        state->LastTimeout.size());
                    MessageBeep(MB_OK);
                }
            }
            return TRUE;
        case IDC_BUTTON3:
            // Guarded shows any std::exception from a button in the standard error box and keeps
            // the dialog open.
            Guarded(dialog, [&] { Button3Click(dialog); });
            return TRUE;
        case IDC_BUTTON4:
        case IDC_BUTTON7:
            Guarded(dialog, [&] { Button4Click(dialog); });
            return TRUE;
        case IDC_BUTTON5:
            Guarded(dialog, [&] { Button5Click(dialog); });
            return TRUE;
        case IDC_BUTTON6:
            Guarded(dialog, [&] { Button6Click(dialog); });
            return TRUE;
        case IDC_SPEEDBUTTON1:
            Guarded(dialog, [&] { SpeedButton1Click(dialog); });
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

} // namespace

// Recolours the whole text from scratch. It saves the selection, scroll position and event mask,
// then turns off events and redraw so the many formatting steps neither notify nor repaint. It
// resets all text to the plain ink, formats each token, and restores the saved state at the end.
void ColourSqlEditor(HWND Editor) {
    const std::string text = EditorText(Editor);
    CHARRANGE selection{};
    SendMessageA(Editor, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    POINT scroll{};
    SendMessageA(Editor, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
    // Setting the mask to zero returns the old mask, which is restored last.
    const DWORD mask = static_cast<DWORD>(SendMessageA(Editor, EM_SETEVENTMASK, 0, 0));
    SendMessageA(Editor, WM_SETREDRAW, FALSE, 0);

    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    // The range 0 to -1 covers the whole text, clearing the colours of the previous pass.
    SetFormat(Editor, 0, -1, ink, 0);
    for (const TSqlToken& token : TokenizeSql(text)) {
        COLORREF colour = ink;
        DWORD effects = 0;
        switch (token.Kind) {
        case TSqlTokenKind::Comment:
            colour = RGB(0x80, 0x80, 0x00);
            effects = CFE_ITALIC;
            break;
        case TSqlTokenKind::Number:
            colour = RGB(0x00, 0x00, 0x80);
            break;
        case TSqlTokenKind::String:
            colour = RGB(0x80, 0x00, 0x80);
            break;
        case TSqlTokenKind::Symbol:
            colour = RGB(0x00, 0x00, 0xFF);
            break;
        case TSqlTokenKind::Keyword:
            effects = CFE_BOLD;
            break;
        case TSqlTokenKind::Identifier:
        case TSqlTokenKind::Text:
            // Identifiers and plain text keep the reset ink, so they need no format call.
            continue;
        }
        SetFormat(Editor, static_cast<LONG>(token.Offset), static_cast<LONG>(token.Offset + token.Length), colour,
                  effects);
    }

    SendMessageA(Editor, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    SendMessageA(Editor, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
    SendMessageA(Editor, WM_SETREDRAW, TRUE, 0);
    // Redraw was off while formatting, so the control is repainted once here.
    InvalidateRect(Editor, nullptr, TRUE);
    SendMessageA(Editor, EM_SETEVENTMASK, 0, mask);
}

// Works on a copy and moves it back only on IDOK, so Cancel or a close leaves Values as it was.
bool ExecuteEditPlan(TTaskValues& Values, HWND Owner) {
    TTaskValues edited = Values;
    TEditState state;
    state.Values = &edited;
    if (DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_EDITPLAN), Owner, EditPlanProc,
                        reinterpret_cast<LPARAM>(&state)) != IDOK)
        return false;
    Values = std::move(edited);
    return true;
}

} // namespace znx::editor
