#pragma once
// Small helpers of the Win32 view: texts of windows and controls in the ANSI
// code page, the message boxes of the system, list and combo box contents.

#include <windows.h>

#include <string>

#include "storage/PLVIni.h"

namespace znx::editor {

// "Manažer činností": the task-bar text and the caption of message boxes.
std::string ApplicationTitle();

// The standard error box: the message with a full stop added when its last
// character is not one, an error icon, one OK button, the application title.
void ShowErrorBox(const std::string& Message, HWND Owner = nullptr);
// The confirmation box: the text, a question icon, caption "Confirm", the
// system's Yes and No; true only for Yes (No, Esc and the close box: false).
bool ConfirmYesNo(const std::string& Text, HWND Owner = nullptr);
// A plain message box: no icon, the application title, one OK button.
void ShowPlainMessage(const std::string& Text, HWND Owner = nullptr);

// The text of a window or a dialog's control, and setting it.
std::string WindowText(HWND Window);
std::string ItemText(HWND Dialog, int Id);
void SetItemText(HWND Dialog, int Id, const std::string& Text);

// List box and combo box entries.
TStrings ListBoxItems(HWND List);
TStrings ComboItems(HWND Combo);
void FillListBox(HWND List, const TStrings& Items);
void FillCombo(HWND Combo, const TStrings& Items);

// Puts the text on the clipboard; false when the clipboard could not be had.
bool CopyToClipboard(HWND Owner, const std::string& Text);

// Opens a file or an address with the shell's "open" verb; false on failure.
bool ShellOpen(const std::string& Target, HWND Owner = nullptr);

// Runs a handler's work: an error is shown in the standard error box.
template <typename Work>
void Guarded(HWND Owner, Work&& Body) {
    try {
        Body();
    } catch (const std::exception& Failure) {
        ShowErrorBox(Failure.what(), Owner);
    }
}

} // namespace znx::editor
