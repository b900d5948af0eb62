/*
 * Wraps the Win32 ANSI calls the view uses for message boxes, window and control texts, list and
 * combo box contents, the clipboard and the shell. Each helper is stateless and works on the
 * window or dialog handle it is given. Texts pass through std::string in the ANSI code page. The
 * list helpers read and write a box's whole item sequence as TStrings.
 */
#include "editor/win32/Controls.h"

#include <shellapi.h>

#include <vector>

#include "platform/text.h"

namespace znx::editor {

std::string ApplicationTitle() { return SysText("Manažer činností"); }

void ShowErrorBox(const std::string& Message, HWND Owner) {
    std::string text = Message;
    // An empty message stays empty; "Failed" becomes "Failed." while "Done." is left as it is.
    if (!text.empty() && text.back() != '.') text += '.';
    MessageBoxA(Owner, text.c_str(), ApplicationTitle().c_str(), MB_OK | MB_ICONERROR);
}

bool ConfirmYesNo(const std::string& Text, HWND Owner) {
    return MessageBoxA(Owner, Text.c_str(), "Confirm", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void ShowPlainMessage(const std::string& Text, HWND Owner) {
    MessageBoxA(Owner, Text.c_str(), ApplicationTitle().c_str(), MB_OK);
}

std::string WindowText(HWND Window) {
    if (!Window) return {};
    const int length = GetWindowTextLengthA(Window);
    // Zero, or a failed length query, yields an empty string; otherwise the buffer holds the
    // length plus one for the terminator.
    if (length <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    const int got = GetWindowTextA(Window, buffer.data(), length + 1);
    // The count that GetWindowTextA reports sets the length, not the buffer size, so a text that
    // shrank between the two calls is not padded.
    return std::string(buffer.data(), static_cast<size_t>(got > 0 ? got : 0));
}

std::string ItemText(HWND Dialog, int Id) { return WindowText(GetDlgItem(Dialog, Id)); }

void SetItemText(HWND Dialog, int Id, const std::string& Text) { SetDlgItemTextA(Dialog, Id, Text.c_str()); }

namespace {

// Reads every item through the given count, length and text messages; a negative length is treated
// as zero.
TStrings Items(HWND Control, UINT CountMsg, UINT LengthMsg, UINT TextMsg) {
    TStrings items;
    const LRESULT count = SendMessageA(Control, CountMsg, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageA(Control, LengthMsg, static_cast<WPARAM>(i), 0);
        std::vector<char> buffer(static_cast<size_t>(length > 0 ? length : 0) + 1);
        SendMessageA(Control, TextMsg, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer.data()));
        items.emplace_back(buffer.data());
    }
    return items;
}

} // namespace

TStrings ListBoxItems(HWND List) { return Items(List, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT); }
TStrings ComboItems(HWND Combo) { return Items(Combo, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT); }

void FillListBox(HWND List, const TStrings& Items) {
    SendMessageA(List, LB_RESETCONTENT, 0, 0);
    for (const std::string& item : Items) SendMessageA(List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

void FillCombo(HWND Combo, const TStrings& Items) {
    SendMessageA(Combo, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : Items) SendMessageA(Combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

bool CopyToClipboard(HWND Owner, const std::string& Text) {
    if (!OpenClipboard(Owner)) return false;
    EmptyClipboard();
    bool done = false;
    // Once SetClipboardData succeeds, the clipboard owns the memory; it is freed here only when a
    // step fails.
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, Text.size() + 1)) {
        if (void* data = GlobalLock(memory)) {
            memcpy(data, Text.c_str(), Text.size() + 1);
            GlobalUnlock(memory);
            done = SetClipboardData(CF_TEXT, memory) != nullptr;
        }
        if (!done) GlobalFree(memory);
    }
    CloseClipboard();
    return done;
}

bool ShellOpen(const std::string& Target, HWND Owner) {
    const HINSTANCE result = ShellExecuteA(Owner, "open", Target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteA reports success with a value above 32; lower values are error codes.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

} // namespace znx::editor
