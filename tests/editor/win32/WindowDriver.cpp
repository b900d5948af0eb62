/*
 * Helpers for gtest tests that drive a dialog from outside. WaitForWindow polls the visible
 * top-level windows for an exact caption, optionally within one process. The other helpers then
 * act on controls by dialog item id through window messages, read a message box's text, or save a
 * screenshot; WaitGone waits until a window is closed or hidden. TDriverThread runs a body on its
 * own thread and joins that thread when destroyed, so the body has finished before the object goes
 * away.
 */
#include "tests/editor/win32/WindowDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace znx::test {
namespace {

// Carries the search inputs and the result through the LPARAM of EnumWindows. A Process of 0
// accepts windows from any process.
struct TFind {
    std::string Caption;
    DWORD Process;
    HWND Found;
};

// Skips hidden windows and windows of other processes, and compares the caption exactly (read up
// to 511 characters). It returns FALSE on a match, which stops the enumeration.
BOOL CALLBACK FindProc(HWND window, LPARAM data) {
    auto* find = reinterpret_cast<TFind*>(data);
    if (!IsWindowVisible(window)) return TRUE;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (find->Process && process != find->Process) return TRUE;
    char caption[512] = {};
    GetWindowTextA(window, caption, sizeof caption);
    if (find->Caption == caption) {
        find->Found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

HWND WaitForWindow(const std::string& Caption, DWORD ProcessId, DWORD TimeoutMs) {
    const DWORD start = GetTickCount();
    // The do-while searches at least once even when TimeoutMs is 0. Unsigned subtraction of tick
    // counts stays correct when GetTickCount wraps around.
    do {
        TFind find{Caption, ProcessId, nullptr};
        EnumWindows(FindProc, reinterpret_cast<LPARAM>(&find));
        if (find.Found) {
            Sleep(50); // the window finishes its initialisation
            return find.Found;
        }
        Sleep(20);
    } while (GetTickCount() - start < TimeoutMs);
    return nullptr;
}

bool WaitGone(HWND Window, DWORD TimeoutMs) {
    const DWORD start = GetTickCount();
    // A destroyed handle and a window that is merely hidden both count as gone.
    while (IsWindow(Window) && IsWindowVisible(Window)) {
        if (GetTickCount() - start > TimeoutMs) return false;
        Sleep(20);
    }
    return true;
}

// Click posts the message and returns at once, without waiting for the dialog to handle it; Press
// sends it and returns only after it has been handled.
void Click(HWND Dialog, int Id) {
    PostMessageA(Dialog, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Dialog, Id)));
}

void Press(HWND Dialog, int Id) {
    SendMessageA(Dialog, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Dialog, Id)));
}

void SetText(HWND Dialog, int Id, const std::string& Text) {
    SendMessageA(GetDlgItem(Dialog, Id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Text.c_str()));
}

// Text longer than 8191 characters comes back cut short.
std::string Text(HWND Dialog, int Id) {
    char buffer[8192] = {};
    SendMessageA(GetDlgItem(Dialog, Id), WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

void Type(HWND Control, const std::string& Text) {
    // The cast to unsigned char keeps bytes above 127 from being sign-extended; an lParam of 1 is
    // a repeat count of one.
    for (char c : Text) SendMessageA(Control, WM_CHAR, static_cast<unsigned char>(c), 1);
}

void ChooseCombo(HWND Dialog, int Id, int Index) {
    HWND combo = GetDlgItem(Dialog, Id);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(Index), 0);
    // CB_SETCURSEL does not notify the parent, so the selection-change notification is sent by
    // hand.
    SendMessageA(Dialog, WM_COMMAND, MAKEWPARAM(Id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

std::string MessageBoxText(HWND Box) {
    // The message is the box's static control with the longest text.
    std::string best;
    for (HWND child = GetWindow(Box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char cls[64] = {}, text[4096] = {};
        GetClassNameA(child, cls, sizeof cls);
        if (lstrcmpiA(cls, "Static") != 0) continue;
        GetWindowTextA(child, text, sizeof text);
        if (std::string(text).size() > best.size()) best = text;
    }
    return best;
}

void Screenshot(HWND Window, const std::string& Name) {
    const char* dir = std::getenv("ZNX_SCREENSHOT_DIR");
    // Does nothing when the variable is unset or empty or when there is no window.
    if (!dir || !*dir || !Window) return;
    RECT r{};
    GetWindowRect(Window, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A positive height makes a bottom-up DIB, the row order a BMP file stores, so the bits are
    // written out as they are.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // What the screen shows of the window (the X11 display driver under a
    // virtual X server): every child drawn as the system draws it.
    RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    // Gives the repaint time to reach the screen before the screen area is copied.
    Sleep(300);
    BitBlt(dc, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    // Rows are padded to a multiple of 4 bytes: a width of 75 gives 225 bytes, rounded up to 228.
    const int stride = ((width * 3 + 3) / 4) * 4;
    BITMAPFILEHEADER file{};
    // This is the BMP file signature.
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(stride * height);
    const std::string path = std::string(dir) + "\\" + Name + ".bmp";
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
        std::fwrite(bits, static_cast<size_t>(stride * height), 1, out);
        std::fclose(out);
    }
    // The previous object is selected back into the DC before the bitmap is deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

TDriverThread::TDriverThread(std::function<void()> Body) : FThread([body = std::move(Body)] { body(); }) {}

TDriverThread::~TDriverThread() {
    // Joins here, so the body has finished before the thread object is destroyed.
    if (FThread.joinable()) FThread.join();
}

} // namespace znx::test
