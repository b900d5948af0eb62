#pragma once
// The editor's main window in the Win32 view: the list of all tasks of the
// task definition file and the commands that create, edit and delete them.

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>

#include "editor/core/TaskList.h"
#include "storage/PLVIni.h"

namespace znx::editor {

class TFormNastPlan {
public:
    // Opens the task definition file (FileName, or the editor's own file
    // beside its executable when empty) and creates the window, not shown.
    explicit TFormNastPlan(const std::string& FileName = std::string());
    ~TFormNastPlan();
    TFormNastPlan(const TFormNastPlan&) = delete;
    TFormNastPlan& operator=(const TFormNastPlan&) = delete;

    HWND Handle() const { return FHandle; }
    HWND ListView() const { return FListView; }
    HWND ToolBar1() const { return FToolBar; }
    HWND StatusBar1() const { return FStatusBar; }
    HACCEL Accelerators() const { return FAccelerators; }
    const TStrings& Sections() const { return FSections; }
    TPLVIniFile* IniFile() const { return FIniFile.get(); }
    int SelectedIndex() const;

    // A new task ID from the system's GUID generator.
    static std::string NewTaskId();

    void LoadTaskList();
    void acNovyClick();
    void acOpravClick();
    void acOdstranClick();
    void actKonecExecute();
    void actPripojeniExecute();
    void actAboutExecute();
    void actHelpExecute();
    void actKopirujPrikazExecute();

    // The message loop of the program: until the window is gone.
    int Run();

private:
    static LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT Message, WPARAM wParam, LPARAM lParam);
    void CreateChildren();
    void Layout();
    void SelectRow(int Index);
    void UpdateStatus();
    // Saves before the window closes; false keeps it open.
    bool SaveBeforeClose();

    HWND FHandle = nullptr;
    HWND FToolBar = nullptr;
    HWND FListView = nullptr;
    HWND FStatusBar = nullptr;
    HACCEL FAccelerators = nullptr;
    HIMAGELIST FImages = nullptr;
    HMENU FListMenu = nullptr;
    std::unique_ptr<TPLVIniFile> FIniFile;
    TStrings FSections;
    int FLastIndex = -1;
    bool FDiscardChanges = false;
    bool FRunning = false; // Run() is the program's message loop
};

} // namespace znx::editor
