// The Win32 view's windows and dialogs, driven in-process from a second thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <richedit.h>

#include <atomic>
#include <string>

#include "editor/core/Templates.h"
#include "editor/win32/ConnEdit.h"
#include "editor/win32/Controls.h"
#include "editor/win32/EditPlan.h"
#include "editor/win32/NastPlan.h"
#include "editor/win32/PrednSQL.h"
#include "editor/win32/about.h"
#include "editor/win32/data.h"
#include "editor/win32/resource.h"
#include "storage/PLVIni.h"
#include "tests/editor/win32/WindowDriver.h"
#include "tests/support/TestSupport.h"

using namespace znx;
using namespace znx::editor;
using namespace znx::test;

namespace {

// Captions are converted with Sys because WaitForWindow compares a window's caption in the system
// code page; the driver threads below find dialogs by these two strings.
const std::string TaskCaption = Sys("Plánovaná činnost");
const std::string TemplatesCaption = Sys("Přednastevené příkazy SQL");

// Each test gets a fresh temporary folder with the task file path inside it, and a TMainData that
// the view reads through SetMainData. The file is not created here, so each test that needs it
// writes it first.
class Win32View : public ::testing::Test {
protected:
    // Runs once for the suite on the test thread. It registers the list view, bar and standard
    // common-control classes, loads riched20.dll so the RichEdit20A window class exists for the
    // SQL editor test, and enters a single-threaded COM apartment.
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        LoadLibraryA("riched20.dll");
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    }
    // Three catalogs in this order, so combo indices 1 and 2 in the tests pick ucetnictvi and
    // mzdy, and index 0 is master.
    void SetUp() override {
        data.Catalogs = std::make_unique<TStrings>(TStrings{"master", "ucetnictvi", "mzdy"});
        data.ServerInstalled = true;
        SetMainData(&data);
        file = dir.Path() + "\\VYKONAR.INI";
    }
    // The view holds a pointer into this fixture's data, which dies with the fixture, so the
    // pointer is cleared before that happens.
    void TearDown() override { SetMainData(nullptr); }

    TempDir dir;
    std::string file;
    TMainData data;
};

// LVM_GETITEMTEXTA writes into the buffer named by pszText. The buffer starts zeroed, so a row or
// column that does not exist reads as an empty string, and longer texts are cut at 1023
// characters.
std::string ItemTextOf(HWND list, int row, int column) {
    char text[1024] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// Reads part 0 of the status bar into a zeroed 512-byte buffer.
std::string StatusText(HWND status) {
    char text[512] = {};
    SendMessageA(status, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
    return text;
}

// Works by position, so a separator reads as an empty string; the test checks the separator
// through GetMenuItemID instead.
std::string MenuText(HMENU menu, UINT position) {
    char text[256] = {};
    GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
    return text;
}

} // namespace

// Three sections in the task file. The third has no Name and shows only its kind. The kind column
// maps KORAL and CS_ALL to display names and shows paradox as written. The command column takes
// SQL0 or, failing that, SQL.
TEST_F(Win32View, MainWindowListMenuToolBarAndStatus) {
    WriteFile(file, Crlf(Sys("[3F2504E0-4F89-11D3-9A0C-0305E82C3301]\nName=Záloha\ntype=KORAL\nSQL0=backup database x\n"
                             "[B]\nName=Druhá\ntype=paradox\nSQL=jeden\n[C]\ntype=CS_ALL\n")));
    TFormNastPlan form(file);
    HWND window = form.Handle();
    RECT outer{};
    GetWindowRect(window, &outer);
    // GetWindowRect measures the outer frame, caption and menu included, not the client area.
    EXPECT_EQ(outer.right - outer.left, 637);
    EXPECT_EQ(outer.bottom - outer.top, 429);
    EXPECT_EQ(WindowText(window), Sys("Manažer plánovaných činností"));

    HWND list = form.ListView();
    ASSERT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(ItemTextOf(list, 0, 0), Sys("Záloha"));
    EXPECT_EQ(ItemTextOf(list, 0, 1), Sys("Koral/Korálek"));
    EXPECT_EQ(ItemTextOf(list, 0, 2), "backup database x");
    EXPECT_EQ(ItemTextOf(list, 1, 1), "paradox");
    EXPECT_EQ(ItemTextOf(list, 1, 2), "jeden");
    EXPECT_EQ(ItemTextOf(list, 2, 1), Sys("Hromadně CS"));
    const int widths[] = {200, 110, 350};
    for (int c = 0; c < 3; ++c) EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0), widths[c]);
    // The first row is selected on opening, and the status bar shows its section name as the task
    // ID.
    EXPECT_EQ(form.SelectedIndex(), 0);
    EXPECT_EQ(StatusText(form.StatusBar1()), Sys("ID činnosti: 3F2504E0-4F89-11D3-9A0C-0305E82C3301"));

    HMENU menu = GetMenu(window);
    ASSERT_EQ(GetMenuItemCount(menu), 3);
    EXPECT_EQ(MenuText(menu, 0), Sys("Či&nnosti"));
    EXPECT_EQ(MenuText(menu, 1), Sys("&Nastavení"));
    EXPECT_EQ(MenuText(menu, 2), Sys("Nápo&věda"));
    HMENU tasks = GetSubMenu(menu, 0);
    ASSERT_EQ(GetMenuItemCount(tasks), 5);
    EXPECT_EQ(MenuText(tasks, 0), Sys("&Nová činnost\tF2"));
    EXPECT_EQ(MenuText(tasks, 1), Sys("&Opravit činnost\tF4"));
    EXPECT_EQ(MenuText(tasks, 2), Sys("O&dstranit činnost\tF3"));
    // A separator has command ID 0, which is how it is told apart from a real item.
    EXPECT_EQ(GetMenuItemID(tasks, 3), 0u); // the separator
    EXPECT_EQ(MenuText(tasks, 4), Sys("&Konec\tCtrl+K"));
    EXPECT_EQ(MenuText(GetSubMenu(menu, 1), 0), Sys("Nastavit &připojení k datům"));
    EXPECT_EQ(MenuText(GetSubMenu(menu, 2), 0), Sys("Nápo&věda"));
    EXPECT_EQ(MenuText(GetSubMenu(menu, 2), 1), Sys("&O programu"));

    // The tool bar: an 8-pixel gap, then New, Edit, Delete.
    ASSERT_EQ(SendMessageA(form.ToolBar1(), TB_BUTTONCOUNT, 0, 0), 4);
    // Entry 0 is the gap button, whose command ID is 0.
    const int commands[] = {0, ID_ACTNOVY, ID_ACTOPRAV, ID_ACTODSTRAN};
    for (int i = 0; i < 4; ++i) {
        TBBUTTON button{};
        SendMessageA(form.ToolBar1(), TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button));
        EXPECT_EQ(button.idCommand, commands[i]);
    }
    // The accelerators: F2, F4, F3, Ctrl+K and the copy command's Ctrl+C.
    ACCEL keys[8] = {};
    // Given a buffer, CopyAcceleratorTableA returns the number of entries it copied; 8 slots leave
    // room to catch extra entries.
    ASSERT_EQ(CopyAcceleratorTableA(form.Accelerators(), keys, 8), 5);

    // The form is built hidden; it is shown only so the screenshot has pixels. Screenshot does
    // nothing unless ZNX_SCREENSHOT_DIR is set.
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    Screenshot(window, "win32-main-window");

    // The copy command: the runner's command line of the selected task.
    form.actKopirujPrikazExecute();
    // The copy command puts CF_TEXT on the clipboard. It is opened on the form's window and the
    // global handle locked to read the string.
    ASSERT_TRUE(OpenClipboard(window));
    HANDLE clip = GetClipboardData(CF_TEXT);
    ASSERT_TRUE(clip);
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(clip))),
              "vykonar /A3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    // Unlocking and closing release the clipboard, which would otherwise stay held for later tests
    // and other programs.
    GlobalUnlock(clip);
    CloseClipboard();
}

// acNovyClick runs the task dialog modally on this thread while the driver thread fills it in. The
// inner block joins the driver before done is checked. The outer block ends the form before the
// file is read.
TEST_F(Win32View, NewTaskThroughTheDialogIsSavedAndSelected) {
    WriteFile(file, Crlf("[A]\nName=a\ntype=KORAL\nSQL0=x\n"));
    {
        TFormNastPlan form(file);
        // ASSERT_* inside the lambda only returns from the lambda, so done shows the body ran to
        // its end.
        std::atomic<bool> done{false};
        {
            TDriverThread driver([&] {
                // No process ID: any process's window with this caption matches.
                HWND dialog = WaitForWindow(TaskCaption);
                ASSERT_TRUE(dialog);
                Screenshot(dialog, "win32-task-dialog-empty");
                // The kind rule at the start: databases, no folders.
                EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_GROUPBOXCS)));
                EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_GROUPBOXPX)));
                EXPECT_EQ(Text(dialog, IDC_TIMEOUTEDIT), "600");
                Type(GetDlgItem(dialog, IDC_EDITNAZEV), Sys("Noční záloha"));
                // Click posts, because this button opens the modal templates dialog and a sent
                // message would not return until that dialog closed.
                Click(dialog, IDC_BUTTON5);
                HWND templates = WaitForWindow(TemplatesCaption);
                ASSERT_TRUE(templates);
                Screenshot(templates, "win32-templates");
                // Six templates with the first preselected; OK takes it, which yields the SQL0 and
                // SQL1 lines checked in the saved file below.
                EXPECT_EQ(SendDlgItemMessageA(templates, IDC_LISTBOX, LB_GETCOUNT, 0, 0), 6);
                EXPECT_EQ(SendDlgItemMessageA(templates, IDC_LISTBOX, LB_GETCURSEL, 0, 0), 0);
                Click(templates, IDOK);
                ASSERT_TRUE(WaitGone(templates));
                // Two databases from the data module's list.
                ChooseCombo(dialog, IDC_COMBOCATALOG, 1);
                // Press returns once the dialog has handled the click, so each add sees the combo
                // choice made just before it.
                Press(dialog, IDC_BUTTON3);
                ChooseCombo(dialog, IDC_COMBOCATALOG, 2);
                Press(dialog, IDC_BUTTON3);
                Sleep(200);
                // Integers only in the time-out field.
                SetText(dialog, IDC_TIMEOUTEDIT, "90");
                SetText(dialog, IDC_TIMEOUTEDIT, "90x");
                EXPECT_EQ(Text(dialog, IDC_TIMEOUTEDIT), "90");
                SetText(dialog, IDC_TIMEOUTEDIT, "-5");
                EXPECT_EQ(Text(dialog, IDC_TIMEOUTEDIT), "-5");
                Screenshot(dialog, "win32-task-dialog");
                // Enter does not press OK.
                PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                Sleep(200);
                EXPECT_TRUE(IsWindowVisible(dialog));
                Click(dialog, IDC_BUTTON1);
                EXPECT_TRUE(WaitGone(dialog));
                done = true;
            });
            form.acNovyClick();
        }
        EXPECT_TRUE(done);
        ASSERT_EQ(form.Sections().size(), 2u);
        // Two sections: the existing A and the new one, appended as row 1 and selected.
        EXPECT_EQ(form.SelectedIndex(), 1); // the new task is the last row, selected
        const std::string id = form.Sections()[1];
        // The ID is a GUID in its 36-character text form, 32 hex digits and four hyphens, without
        // braces.
        EXPECT_EQ(id.size(), 36u);
        EXPECT_EQ(id.find_first_of("{}"), std::string::npos);
    }
    const std::string text = ReadFile(file);
    // rfind finds the header of the last section, the new one, and at + 3 skips the "]\r\n" after
    // it.
    const size_t at = text.rfind("]\r\nName=");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(at + 3), Sys("Name=Noční záloha\r\ntype=KORAL\r\ntimeout=-5\r\n"
                                       "SQL0=backup database <jmeno_databaze>\r\nSQL1=to disk = '<cesta>' with init\r\n"
                                       "catalog0=ucetnictvi\r\ncatalog1=mzdy\r\n"));
}

// ExecuteEditPlan edits values through the dialog. After Storno it returns false, and the kind and
// targets compare equal to the copy taken before, even though the dialog switched the kind to
// PARADOX_R.
TEST_F(Win32View, CloseCheckKindRuleAndCancelLeaveValuesAlone) {
    TTaskValues values = NewTaskValues();
    values.Name = "n";
    values.TypeKeyword = "CS_ALL";
    values.Targets = {"kept"};
    const TTaskValues before = values;
    std::atomic<bool> done{false};
    {
        TDriverThread driver([&] {
            HWND dialog = WaitForWindow(TaskCaption);
            ASSERT_TRUE(dialog);
            // CS_ALL: neither the list nor a picking box.
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_LISTBOXCATALOG)));
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_GROUPBOXCS)));
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_GROUPBOXPX)));
            ChooseCombo(dialog, IDC_COMBOPROGRAM, 3); // PARADOX_R: the folder box
            Sleep(200);
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_GROUPBOXPX)));
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_LISTBOXCATALOG)));
            // The one entry is the "kept" target, now shown once the kind uses the list.
            EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_LISTBOXCATALOG, LB_GETCOUNT, 0, 0), 1);
            // OK without a command text: the message, and the dialog stays.
            Click(dialog, IDC_BUTTON1);
            // The message box carries the application title as its caption; posting IDOK to it is
            // its OK button.
            HWND box = WaitForWindow(ApplicationTitle());
            ASSERT_TRUE(box);
            EXPECT_EQ(MessageBoxText(box), Sys("Nemáte vyplněny všechny údaje"));
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            ASSERT_TRUE(WaitGone(box));
            EXPECT_TRUE(IsWindowVisible(dialog));
            Click(dialog, IDCANCEL); // Storno
            EXPECT_TRUE(WaitGone(dialog));
            done = true;
        });
        EXPECT_FALSE(ExecuteEditPlan(values));
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(values.TypeKeyword, before.TypeKeyword);
    EXPECT_EQ(values.Targets, before.Targets);
}

// First run: IDCANCEL, which Esc sends, is ignored; WM_CLOSE cancels, SelectPredefinedSQL returns
// false and lines stay as they were. Second run: a double-click on entry 5 chooses it.
TEST_F(Win32View, TemplatesDialogEscIsNotBoundCloseBoxCancels) {
    TStrings lines{"keep"};
    std::atomic<bool> done{false};
    {
        TDriverThread driver([&] {
            HWND dialog = WaitForWindow(TemplatesCaption);
            ASSERT_TRUE(dialog);
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); // what Esc sends
            Sleep(200);
            EXPECT_TRUE(IsWindowVisible(dialog));
            PostMessageA(dialog, WM_CLOSE, 0, 0);
            EXPECT_TRUE(WaitGone(dialog));
            done = true;
        });
        EXPECT_FALSE(SelectPredefinedSQL(lines));
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(lines, TStrings{"keep"});
    {
        TDriverThread driver([&] {
            HWND dialog = WaitForWindow(TemplatesCaption);
            ASSERT_TRUE(dialog);
            SendDlgItemMessageA(dialog, IDC_LISTBOX, LB_SETCURSEL, 5, 0);
            // Only the control ID and notification code are given, with lParam 0, and the dialog
            // still takes the choice.
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_LISTBOX, LBN_DBLCLK), 0);
            EXPECT_TRUE(WaitGone(dialog));
        });
        EXPECT_TRUE(SelectPredefinedSQL(lines));
    }
    // The template's lines are added after the existing "keep". 19 lines means template 5
    // contributes 18, which must equal TemplateLines(5).
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(TStrings(lines.begin() + 1, lines.end()), TemplateLines(5));
}

TEST_F(Win32View, DeleteAsksAndSelectsTheNextRow) {
    WriteFile(file, Crlf("[A]\nName=a\n[B]\nName=b\n[C]\nName=c\n"));
    TFormNastPlan form(file);
    // Selecting and focusing row 1 makes B the task that acOdstranClick acts on.
    ListView_SetItemState(form.ListView(), 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Each round starts its own driver, joined at the end of the round. IDNO leaves all three
    // sections; IDYES then deletes B.
    for (int answer : {IDNO, IDYES}) {
        TDriverThread driver([&] {
            HWND box = WaitForWindow("Confirm");
            ASSERT_TRUE(box);
            EXPECT_EQ(MessageBoxText(box), Sys("Opravdu chcete smazat definici?"));
            PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(answer), 0);
            EXPECT_TRUE(WaitGone(box));
        });
        form.acOdstranClick();
    }
    EXPECT_EQ(form.Sections(), (TStrings{"A", "C"}));
    EXPECT_EQ(form.SelectedIndex(), 1); // the row that took the deleted one's place
}

// A hidden rich edit on this thread, coloured once, then probed one character at a time.
TEST_F(Win32View, SqlEditorIsColouredByTheTokenizer) {
    HWND editor = CreateWindowExA(0, "RichEdit20A", "", WS_POPUP | ES_MULTILINE, 0, 0, 400, 200, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(editor);
    SetWindowTextA(editor, "select 'a', 12 -- note\r\nfrom x");
    ColourSqlEditor(editor);
    struct Case {
        LONG at;
        COLORREF colour;
        bool bold, italic;
    };
    // Keywords and plain identifiers use the system window-text colour; keywords differ only by
    // bold.
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    // Positions count the line break as one character.
    const Case cases[] = {
        {1, ink, true, false},                     // select
        {8, RGB(0x80, 0x00, 0x80), false, false},  // 'a'
        {10, RGB(0x00, 0x00, 0xFF), false, false}, // ,
        {12, RGB(0x00, 0x00, 0x80), false, false}, // 12
        {16, RGB(0x80, 0x80, 0x00), false, true},  // -- note
        {24, ink, true, false},                    // from
        {28, ink, false, false},                   // x
    };
    for (const Case& c : cases) {
        // The range [at, at + 1) selects exactly one character, so EM_GETCHARFORMAT reports that
        // character's format alone.
        CHARRANGE range{c.at, c.at + 1};
        SendMessageA(editor, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
        CHARFORMAT2A format{};
        format.cbSize = sizeof format;
        SendMessageA(editor, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
        EXPECT_EQ(format.crTextColor, c.colour) << c.at;
        EXPECT_EQ((format.dwEffects & CFE_BOLD) != 0, c.bold) << c.at;
        EXPECT_EQ((format.dwEffects & CFE_ITALIC) != 0, c.italic) << c.at;
        // Every probed character is in Courier New, whatever its colour.
        EXPECT_STREQ(format.szFaceName, "Courier New");
    }
    DestroyWindow(editor);
}

// ShowAboutBox returns when the box closes. The version line comes from the version resource
// linked into this test program.
TEST_F(Win32View, AboutBoxVersionLineAndClose) {
    std::atomic<bool> done{false};
    {
        TDriverThread driver([&] {
            HWND box = WaitForWindow("O programu");
            ASSERT_TRUE(box);
            // This test program carries planora's version resource.
            EXPECT_EQ(Text(box, IDC_LABELBUILD), "Verze 1.3.3.773");
            EXPECT_EQ(Text(box, IDC_ABOUT_LABEL1), Sys("Manažer plánovaných činností"));
            RECT client{};
            GetClientRect(box, &client);
            // 331 × 210 at MS Sans Serif 8; Wine's substitute font differs a little.
            EXPECT_NEAR(client.right, 331, 40);
            EXPECT_NEAR(client.bottom, 210, 40);
            Screenshot(box, "win32-about");
            // IDCANCEL is the one close button, reached by both Esc and Enter.
            PostMessageA(box, WM_COMMAND, IDCANCEL, 0); // Esc (and Enter: the same button)
            EXPECT_TRUE(WaitGone(box));
            done = true;
        });
        ShowAboutBox();
    }
    EXPECT_TRUE(done);
}

// Three runs of EditConnectionString. A data link file in the data link folder selects that
// source, shows only the file name and disables the string field; OK returns the input with its
// full path.
TEST_F(Win32View, ConnectionDialogSourcesAndBuilder) {
    // A data link file of the folder is shown by its name and comes back with its full path.
    const std::string link = DataLinkFolder() + "\\sklad.udl";
    std::string result;
    {
        TDriverThread driver([&] {
            HWND dialog = WaitForWindow(Sys("Připojovací řetězec"));
            ASSERT_TRUE(dialog);
            EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_RBDATALINK), BST_CHECKED);
            EXPECT_EQ(Text(dialog, IDC_CBDATALINK), "sklad.udl");
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_EDCONNSTRING)));
            Click(dialog, IDOK);
            EXPECT_TRUE(WaitGone(dialog));
        });
        result = EditConnectionString("FILE NAME=" + link);
    }
    EXPECT_EQ(result, "FILE NAME=" + link);
    // A typed string, composed by the builder; Cancel returns the input unchanged.
    {
        TDriverThread driver([&] {
            HWND dialog = WaitForWindow(Sys("Připojovací řetězec"));
            ASSERT_TRUE(dialog);
            EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_RBCONNSTRING), BST_CHECKED);
            // The builder opens prefilled from the current string: Data Source gives the server
            // and User ID the user.
            Click(dialog, IDC_BTNBUILD);
            HWND builder = WaitForWindow(Sys("Sestavení připojovacího řetězce"));
            ASSERT_TRUE(builder);
            EXPECT_EQ(Text(builder, IDC_EDSERVER), "old");
            EXPECT_EQ(Text(builder, IDC_EDUSER), "sa");
            Screenshot(builder, "win32-connection-builder");
            // "srv;1" holds the pair separator, so the composed string wraps it in double quotes.
            // Persist Security Info and Initial Catalog are added, and Application Name is carried
            // over from the input.
            SetText(builder, IDC_EDSERVER, "srv;1");
            SetText(builder, IDC_CBDATABASE, "sklad");
            Click(builder, IDOK);
            ASSERT_TRUE(WaitGone(builder));
            EXPECT_EQ(Text(dialog, IDC_EDCONNSTRING),
                      "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Initial Catalog=sklad;"
                      "Data Source=\"srv;1\";Application Name=x");
            Screenshot(dialog, "win32-connection");
            Click(dialog, IDOK);
            EXPECT_TRUE(WaitGone(dialog));
        });
        result = EditConnectionString("Provider=SQLOLEDB.1;Data Source=old;User ID=sa;Application Name=x");
    }
    EXPECT_EQ(result, "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Initial Catalog=sklad;"
                      "Data Source=\"srv;1\";Application Name=x");
    {
        TDriverThread driver([&] {
            HWND dialog = WaitForWindow(Sys("Připojovací řetězec"));
            ASSERT_TRUE(dialog);
            // After Cancel the typed "changed" is dropped and the function returns its input,
            // "kept".
            SetText(dialog, IDC_EDCONNSTRING, "changed");
            Click(dialog, IDCANCEL);
            EXPECT_TRUE(WaitGone(dialog));
        });
        EXPECT_EQ(EditConnectionString("kept"), "kept");
    }
}
