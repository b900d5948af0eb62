// The about box: the program's name, the version line read from the running
// executable's version resource and the link to the maker's web page.

#include "editor/win32/about.h"

#include <commctrl.h>

#include <string>

#include "editor/core/About.h"
#include "editor/win32/Controls.h"
#include "editor/win32/resource.h"
#include "platform/process.h"
#include "platform/text.h"

namespace znx::editor {
namespace {

// State for one showing of the box, living on ShowAboutBox's stack for the whole modal loop: the
// link, the fonts the dialog makes, and the tooltip text.
struct TAboutState {
    TUrlLink Link;
    HFONT TitleFont = nullptr;
    HFONT BuildFont = nullptr;
    HFONT LinkFont = nullptr;
    HFONT PassiveFont = nullptr;
    std::string Hint;
};

HFONT MakeFont(const char* face, int points, bool bold, bool underline) {
    HDC screen = GetDC(nullptr);
    // Converts points to a negative pixel height (a character height) for the screen's vertical
    // DPI; for example, 12 points at 96 DPI gives -MulDiv(12, 96, 72) = -16.
    const int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    return CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, underline, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face);
}

// The link label: its font follows the link's state (UpdateLook); a click
// opens the target with the shell's "open" verb, outcome ignored.
LRESULT CALLBACK UrlLabelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    // The reference data passed to SetWindowSubclass, which is the dialog's TAboutState.
    auto* state = reinterpret_cast<TAboutState*>(data);
    switch (message) {
    case WM_SETCURSOR:
        // Only an active link shows the hand cursor; otherwise the default handling chooses the
        // cursor.
        if (state->Link.IsActive()) {
            SetCursor(LoadCursor(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_NCDESTROY:
        // Removes the subclass with the same id 1 that WM_INITDIALOG used, as the label is
        // destroyed.
        RemoveWindowSubclass(label, UrlLabelProc, 1);
        break;
    }
    return DefSubclassProc(label, message, wParam, lParam);
}

// An active link gets the underlined copy of the dialog font, an inactive one the dialog font
// itself.
void UpdateLook(HWND dialog, TAboutState& state) {
    HWND label = GetDlgItem(dialog, IDC_URLLABEL2);
    SendMessageA(label, WM_SETFONT,
                 reinterpret_cast<WPARAM>(state.Link.IsActive() ? state.LinkFont : state.PassiveFont), TRUE);
}

// A label grows with its text (in its font), to the right.
void GrowWithText(HWND dialog, int id, HFONT font) {
    HWND label = GetDlgItem(dialog, id);
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, font);
    const std::string text = WindowText(label);
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    RECT place{};
    GetWindowRect(label, &place);
    // Only ever widens the label, with 2 pixels of slack; for example, text measuring 150 px in a
    // 120 px label makes it 152 px wide, while shorter text leaves it as it is.
    if (size.cx > place.right - place.left)
        SetWindowPos(label, nullptr, 0, 0, size.cx + 2, place.bottom - place.top, SWP_NOMOVE | SWP_NOZORDER);
}

// If the executable path cannot be found, an empty path is passed to VersionLineOf instead of
// letting the exception leave the dialog procedure.
void FormCreate(HWND dialog, TAboutState& state) {
    std::string exe;
    try {
        exe = ExecutablePath();
    } catch (const std::exception&) {
        exe.clear();
    }
    SetItemText(dialog, IDC_LABELBUILD, VersionLineOf(exe));
    GrowWithText(dialog, IDC_LABELBUILD, state.BuildFont);
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // DWLP_USER is zero until WM_INITDIALOG stores the pointer, so earlier messages see a null
    // state; the colour and destroy branches test for it.
    auto* state = reinterpret_cast<TAboutState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        state = reinterpret_cast<TAboutState*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        state->TitleFont = MakeFont("Arial", 12, true, false);
        state->BuildFont = MakeFont("Arial", 9, true, false);
        // The dialog's own font, not created here, so WM_DESTROY leaves it alone; LinkFont is its
        // underlined copy.
        state->PassiveFont = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
        LOGFONTA link{};
        GetObjectA(state->PassiveFont, sizeof link, &link);
        link.lfUnderline = TRUE;
        state->LinkFont = CreateFontIndirectA(&link);
        SendDlgItemMessageA(dialog, IDC_ABOUT_LABEL1, WM_SETFONT, reinterpret_cast<WPARAM>(state->TitleFont), FALSE);
        SendDlgItemMessageA(dialog, IDC_LABELBUILD, WM_SETFONT, reinterpret_cast<WPARAM>(state->BuildFont), FALSE);
        SetItemText(dialog, IDC_URLLABEL2, CopyrightLine());
        SetItemText(dialog, IDC_ABOUT_LABEL2, LegalNotice());
        // The link label: the address, then the handler detection (once), then the look.
        state->Link.InetAddr = MakerInetAddr();
        state->Link.labelType = ultHTML;
        state->Link.DetectHandlers(FindShellOpenCommand);
        HWND label = GetDlgItem(dialog, IDC_URLLABEL2);
        // Id 1 must match the one removed in WM_NCDESTROY; the state pointer travels as reference
        // data.
        SetWindowSubclass(label, UrlLabelProc, 1, reinterpret_cast<DWORD_PTR>(state));
        UpdateLook(dialog, *state);
        // Measured with the underlined link font, the one an active link shows.
        GrowWithText(dialog, IDC_URLLABEL2, state->LinkFont);
        HWND tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, dialog, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
        state->Hint = SysText("Zobrazí webovou stránku výrobce");
        TOOLINFOA tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = dialog;
        tool.uId = reinterpret_cast<UINT_PTR>(label);
        // The tool's text points into state->Hint, which lives as long as the dialog does.
        tool.lpszText = state->Hint.data();
        SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
        FormCreate(dialog, *state);
        // TRUE lets the dialog manager put the focus on its first control.
        return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        if (id == IDC_ABOUT_LABEL1)
            SetTextColor(dc, RGB(0, 0, 0xFF));
        else if (id == IDC_LABELBUILD)
            SetTextColor(dc, GetSysColor(COLOR_ACTIVECAPTION));
        else if (id == IDC_URLLABEL2)
            SetTextColor(dc, state && state->Link.IsActive() ? RGB(0, 0, 0xFF) : GetSysColor(COLOR_WINDOWTEXT));
        else
            break;
        SetBkMode(dc, TRANSPARENT);
        // Transparent text over the button-face brush keeps the coloured labels on the dialog
        // background; any other static control breaks out to the default colouring.
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_URLLABEL2 && HIWORD(wParam) == STN_CLICKED) {
            if (IsWindowVisible(GetDlgItem(dialog, IDC_URLLABEL2)) && state->Link.IsActive())
                ShellOpen(state->Link.Target(), nullptr); // the outcome is ignored
            return TRUE;
        }
        // OK and Esc both close the box with IDCANCEL; ShowAboutBox ignores the result.
        if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // Deletes only the three fonts created in WM_INITDIALOG; PassiveFont belongs to the
        // dialog.
        if (state) {
            DeleteObject(state->TitleFont);
            DeleteObject(state->BuildFont);
            DeleteObject(state->LinkFont);
        }
        break;
    }
    return FALSE;
}

} // namespace

void ShowAboutBox(HWND Owner) {
    TAboutState state;
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ABOUT), Owner, AboutProc,
                    reinterpret_cast<LPARAM>(&state));
}

} // namespace znx::editor
