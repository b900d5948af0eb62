// planora.exe: the editor of the task definition file, the Win32 view.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <cstdlib>
#include <exception>

#include "editor/win32/Controls.h"
#include "editor/win32/NastPlan.h"
#include "editor/win32/data.h"
#include "platform/process.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    using namespace znx::editor;
    znx::SetCommandLine(__argc, __argv);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); // the shell's folder dialog and "open"
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    LoadLibraryA("riched20.dll"); // the SQL editor's RichEdit class
    int code = 1;
    try {
        // The data module first: it may ask for the connection string before
        // any window exists.
        TMainData data;
        SetMainData(&data);
        data.DataModuleCreate();
        try {
            TFormNastPlan form;
            code = form.Run();
        } catch (const std::exception& e) {
            // The task file cannot be read: said so, and the editor ends
            // rather than start with an empty list that would replace it.
            ShowErrorBox(e.what());
        }
        SetMainData(nullptr);
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
    }
    CoUninitialize();
    return code;
}
