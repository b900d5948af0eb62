#pragma once
// Drives windows of the Win32 view from a second thread (or another process):
// waits for a window by its caption, fills controls, clicks buttons, answers
// message boxes; saves a window as a bitmap for the screenshots.

#include <windows.h>

#include <functional>
#include <string>
#include <thread>

namespace znx::test {

// Waits (up to the time-out) for a visible top-level window with the caption
// (system code page), of the process (0: any); nullptr when none came.
HWND WaitForWindow(const std::string& Caption, DWORD ProcessId = 0, DWORD TimeoutMs = 15000);
// Waits until the window is gone; false when it stayed.
bool WaitGone(HWND Window, DWORD TimeoutMs = 15000);

// A button click as the button reports it (posted: the click may open a modal window).
void Click(HWND Dialog, int Id);
// A click that returns once the dialog has handled it (for buttons that open
// no modal window).
void Press(HWND Dialog, int Id);
void SetText(HWND Dialog, int Id, const std::string& Text);
std::string Text(HWND Dialog, int Id);
// Types the text into the control character by character (WM_CHAR).
void Type(HWND Control, const std::string& Text);
// Selects a combo box entry and tells the dialog, as a user's choice does
// (returns once the dialog has handled the choice).
void ChooseCombo(HWND Dialog, int Id, int Index);
// The text of the message box's message.
std::string MessageBoxText(HWND Box);

// Saves the window's picture as the screen shows it as "<dir>\<name>.bmp" when
// ZNX_SCREENSHOT_DIR is set; otherwise does nothing.
void Screenshot(HWND Window, const std::string& Name);

// Runs Body on a thread of its own while the caller's thread runs a modal
// window; joined on destruction. Failures inside are recorded with ADD_FAILURE.
class TDriverThread {
public:
    explicit TDriverThread(std::function<void()> Body);
    ~TDriverThread();

private:
    std::thread FThread;
};

} // namespace znx::test
