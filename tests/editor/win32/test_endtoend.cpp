// planora.exe end to end, as a user goes: the data module lists the TDS test
// server's databases at start; New (F2), the name typed, the first template,
// two databases, OK, exit through the menu; then the task file's lines, and
// vykonar.exe /A<ID> runs the task against the same server.
#include <gtest/gtest.h>

#include <string>

#include "platform/registry.h"

namespace {
// The roots of the product keys (named before the system's macros of the
// same names come in).
const znx::TRootKey kUserRoot = znx::TRootKey::HKEY_CURRENT_USER;
const znx::TRootKey kMachineRoot = znx::TRootKey::HKEY_LOCAL_MACHINE;
} // namespace

#include <windows.h>

#include <commctrl.h>

#include "editor/win32/resource.h"
#include "tests/editor/win32/WindowDriver.h"
#include "tests/support/TestSupport.h"
#include "tests/tds/TdsServer.h"

using namespace znx;
using namespace znx::test;

namespace {

// The product key and the editor's connection string live in the system's
// registry, which outlives the test: removed before and after.
void ClearProductKeys() {
    for (TRootKey root : {kUserRoot, kMachineRoot}) {
        TRegistry reg;
        reg.SetRootKey(root);
        reg.DeleteKey("Software\\ZNX");
    }
}

struct TProcess {
    PROCESS_INFORMATION Info{};
    ~TProcess() {
        if (Info.hProcess) {
            if (WaitForSingleObject(Info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(Info.hProcess, 99);
            CloseHandle(Info.hProcess);
            CloseHandle(Info.hThread);
        }
    }
};

} // namespace

TEST(PlanoraEndToEnd, NewTaskThenTheRunnerRunsIt) {
    TTdsConfig config;
    config.databases = {"master", "ucetnictvi", "mzdy"};
    TTdsServer server(config);
    ClearProductKeys();
    {
        TRegistry machine;
        machine.SetRootKey(kMachineRoot);
        ASSERT_TRUE(machine.OpenKey("SOFTWARE\\ZNX\\KorlSrv", true));
        TRegistry user;
        ASSERT_TRUE(user.OpenKey("Software\\ZNX\\Planora", true));
        user.WriteString("ADOString", server.AdoString());
    }

    TempDir dir;
    const std::string planora = CopyExecutable(ZNX_PLANORA_PATH, dir.Path());
    const std::string vykonar = CopyExecutable(ZNX_VYKONAR_PATH, dir.Path());
    std::string command = "\"" + planora + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    TProcess process;
    ASSERT_TRUE(CreateProcessA(planora.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.Path().c_str(),
                               &startup, &process.Info));
    const DWORD pid = process.Info.dwProcessId;

    HWND main = WaitForWindow(Sys("Manažer plánovaných činností"), pid, 60000);
    ASSERT_TRUE(main) << "no main window";
    HWND list = GetDlgItem(main, IDC_LISTVIEW);
    ASSERT_TRUE(list);
    PostMessageA(list, WM_KEYDOWN, VK_F2, 0); // New

    HWND dialog = WaitForWindow(Sys("Plánovaná činnost"), pid);
    ASSERT_TRUE(dialog) << "no task dialog";
    Type(GetDlgItem(dialog, IDC_EDITNAZEV), Sys("Záloha účetnictví"));
    Click(dialog, IDC_BUTTON5);
    HWND templates = WaitForWindow(Sys("Přednastevené příkazy SQL"), pid);
    ASSERT_TRUE(templates) << "no templates dialog";
    PostMessageA(GetDlgItem(templates, IDC_LISTBOX), WM_KEYDOWN, VK_RETURN, 0); // Enter: the first entry
    ASSERT_TRUE(WaitGone(templates));
    // The databases the data module listed from the server, in its order.
    HWND combo = GetDlgItem(dialog, IDC_COMBOCATALOG);
    ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    for (int index : {1, 2}) {
        ChooseCombo(dialog, IDC_COMBOCATALOG, index);
        Press(dialog, IDC_BUTTON3);
    }
    Sleep(300);
    ASSERT_EQ(SendDlgItemMessageA(dialog, IDC_LISTBOXCATALOG, LB_GETCOUNT, 0, 0), 2);
    Click(dialog, IDC_BUTTON1); // OK
    ASSERT_TRUE(WaitGone(dialog));
    PostMessageA(main, WM_COMMAND, ID_ACTKONEC, 0); // Činnosti > Konec
    ASSERT_EQ(WaitForSingleObject(process.Info.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(process.Info.hProcess, &code);
    EXPECT_EQ(code, 0u);

    // The file beside the editor: one new section, its lines in order.
    const std::string text = ReadFile(dir.Path() + "\\VYKONAR.INI");
    ASSERT_GE(text.size(), 40u) << text;
    ASSERT_EQ(text[0], '[');
    const size_t close = text.find("]\r\n");
    ASSERT_EQ(close, 37u) << text;
    const std::string id = text.substr(1, 36);
    EXPECT_EQ(text.substr(close + 3), Sys("Name=Záloha účetnictví\r\ntype=KORAL\r\ntimeout=600\r\n"
                                          "SQL0=backup database <jmeno_databaze>\r\n"
                                          "SQL1=to disk = '<cesta>' with init\r\n"
                                          "catalog0=ucetnictvi\r\ncatalog1=mzdy\r\n"));

    // The runner, started as a scheduler would: the ID directly after /A.
    server.ClearRecords();
    const ProcessResult run = RunProcess({vykonar, "/A" + id});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto batches = server.UserBatches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].db, "ucetnictvi");
    EXPECT_EQ(batches[1].db, "mzdy");
    EXPECT_EQ(batches[0].text, "backup database <jmeno_databaze>\r\nto disk = '<cesta>' with init\r\n");
    const std::string log = MaskTimestamps(ReadFile(dir.Path() + "\\vykonar.log"));
    EXPECT_NE(log.find(Sys("Zpracování spuštěno pro akci ID=") + id), std::string::npos) << log;
    EXPECT_NE(log.find(Sys("\"Záloha účetnictví\" v katalogu \"ucetnictvi\" proběhlo OK")), std::string::npos) << log;
    EXPECT_NE(log.find(Sys("\"Záloha účetnictví\" v katalogu \"mzdy\" proběhlo OK")), std::string::npos) << log;
    ClearProductKeys();
}
