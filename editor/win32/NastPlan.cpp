/*
 * Runs the main window that lists the tasks of a task INI file and lets the user add, edit and
 * delete them and copy a task's run command. The constructor opens the file, creates the window
 * (WindowProc binds it to this object), the tool bar, list view and status bar, then loads the
 * list. Run shows the window and pumps messages until WM_DESTROY posts the quit. FSections holds,
 * at each row's index, that row's section name, so every command maps the selected row to its
 * section. Edits go into FIniFile; closing asks SaveBeforeClose to write them, and the destructor
 * releases the file or drops the changes.
 */
#include "editor/win32/NastPlan.h"

#include <commctrl.h>
#include <objbase.h>

#include <vector>

#include "editor/core/EditPlanModel.h"
#include "editor/win32/Controls.h"
#include "editor/win32/EditPlan.h"
#include "editor/win32/about.h"
#include "editor/win32/data.h"
#include "editor/win32/resource.h"
#include "platform/error.h"
#include "platform/text.h"

namespace znx::editor {
namespace {

const char* const WindowClass = "TFormNastPlan";

// The tool bar's images: the common controls' small standard strip (bitmap
// 120 of comctl32.dll, 15 images, silver transparent): 5 delete, 6 new, 7
// open. Without it, the program's own strip of the three (delete, new, open).
HIMAGELIST LoadImages(int& deleteImage, int& newImage, int& openImage) {
    // Starts with room for the 15 images of the standard strip.
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 15, 0);
    if (!images) return nullptr;
    static HMODULE comctl = LoadLibraryA("comctl32.Dll"); // stays loaded until the program ends
    HBITMAP strip =
        comctl ? static_cast<HBITMAP>(LoadImageA(comctl, MAKEINTRESOURCEA(120), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR))
               : nullptr;
    // The standard strip is used only when it loads, masks in and yields at least 8 images, since
    // 7 is the highest index used. Otherwise the list is emptied before the fallback, so indices
    // 0–2 point at the program's own images.
    if (strip && ImageList_AddMasked(images, strip, RGB(192, 192, 192)) >= 0 && ImageList_GetImageCount(images) >= 8) {
        deleteImage = 5;
        newImage = 6;
        openImage = 7;
    } else {
        ImageList_RemoveAll(images);
        HBITMAP own = static_cast<HBITMAP>(
            LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_TOOLBAR), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
        if (own) {
            ImageList_AddMasked(images, own, RGB(192, 192, 192));
            DeleteObject(own);
        }
        deleteImage = 0;
        newImage = 1;
        openImage = 2;
    }
    // ImageList_AddMasked copies the images into the list, so the loaded bitmap can be deleted.
    if (strip) DeleteObject(strip);
    return images;
}

// Maps a tool bar command to its tooltip text, kept in UTF-8 and converted by SysText when asked
// for.
struct TToolTip {
    int Command;
    const char* Utf8;
};
const TToolTip ToolTips[] = {
    {ID_ACTNOVY, "Nová činnost"},
    {ID_ACTOPRAV, "Opravit činnost"},
    {ID_ACTODSTRAN, "Odstranit činnost"},
};

} // namespace

// Formats a new GUID as text and lets TaskIdFromGuidText make the section name from it; when
// CoCreateGuid fails, the text stays empty.
std::string TFormNastPlan::NewTaskId() {
    GUID guid{};
    std::string text;
    if (SUCCEEDED(CoCreateGuid(&guid))) {
        wchar_t wide[64] = {};
        const int length = StringFromGUID2(guid, wide, 64);
        // StringFromGUID2 counts the terminating null in its length, hence i + 1 < length.
        for (int i = 0; i + 1 < length; ++i) text += static_cast<char>(wide[i]); // hexadecimal digits, "{", "-", "}"
    }
    return TaskIdFromGuidText(text);
}

TFormNastPlan::TFormNastPlan(const std::string& FileName) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    // The class is registered once per process; any later form finds it and reuses it.
    if (!GetClassInfoExA(instance, WindowClass, &wc)) {
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = instance;
        wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_PLANORA));
        wc.hIconSm = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_PLANORA), IMAGE_ICON, 16, 16, 0));
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = WindowClass;
        if (!RegisterClassExA(&wc)) throw Error("RegisterClassEx failed");
    }
    // FormCreate: the file first, so a file that cannot be read stops here.
    FIniFile = std::make_unique<TPLVIniFile>(FileName.empty() ? EditorTaskFilePath() : FileName);
    // 637 × 429 with the frame, centred on the screen.
    RECT work{};
    // Centres the window in the work area, the screen without the task bar.
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int width = 637, height = 429;
    // Passing this as the creation parameter lets WindowProc bind the object at WM_NCCREATE,
    // before other messages need it.
    FHandle = CreateWindowExA(0, WindowClass, SysText("Manažer plánovaných činností").c_str(),
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, work.left + (work.right - work.left - width) / 2,
                              work.top + (work.bottom - work.top - height) / 2, width, height, nullptr,
                              LoadMenuA(instance, MAKEINTRESOURCEA(IDR_MAINMENU)), instance, this);
    if (!FHandle) throw Error("CreateWindowEx failed");
    FAccelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDR_ACCELERATORS));
    FListMenu = LoadMenuA(instance, MAKEINTRESOURCEA(IDR_LISTMENU));
    CreateChildren();
    // The list is loaded before the first row is selected, because SelectRow checks the index
    // against the list view's item count.
    LoadTaskList();
    if (!FSections.empty()) SelectRow(0);
}

// The window is destroyed while the object is still whole, so WM_DESTROY still reaches Handle.
// When SaveBeforeClose chose to quit without saving, the changes are dropped. Otherwise the file
// is released, and an error from that is shown rather than leaving the destructor.
TFormNastPlan::~TFormNastPlan() {
    if (FHandle) DestroyWindow(FHandle);
    if (FListMenu) DestroyMenu(FListMenu);
    if (FImages) ImageList_Destroy(FImages);
    if (FDiscardChanges) {
        // Ending without saving: the content is dropped unwritten.
        if (FIniFile) FIniFile->DropChangesAndRelease();
        return;
    }
    if (FIniFile) {
        try {
            FIniFile->Release();
        } catch (const std::exception& e) {
            ShowErrorBox(e.what());
        }
    }
}

void TFormNastPlan::CreateChildren() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    FToolBar = CreateWindowExA(0, TOOLBARCLASSNAMEA, nullptr,
                               WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_TOP | CCS_NODIVIDER, 0, 0,
                               0, 0, FHandle, reinterpret_cast<HMENU>(IDC_TOOLBAR1), instance, nullptr);
    SendMessageA(FToolBar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // These defaults match the fallback order and stay in place if LoadImages returns before
    // setting them.
    int deleteImage = 0, newImage = 1, openImage = 2;
    FImages = LoadImages(deleteImage, newImage, openImage);
    SendMessageA(FToolBar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(FImages));
    TBBUTTON buttons[4] = {};
    buttons[0].iBitmap = 8; // a separator 8 pixels wide
    buttons[0].fsStyle = BTNS_SEP;
    buttons[1] = {newImage, ID_ACTNOVY, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0};
    buttons[2] = {openImage, ID_ACTOPRAV, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0};
    buttons[3] = {deleteImage, ID_ACTODSTRAN, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0};
    // Adds a separator, then new, edit and delete; the image indices come from LoadImages, so
    // either strip fits.
    SendMessageA(FToolBar, TB_ADDBUTTONSA, 4, reinterpret_cast<LPARAM>(buttons));
    SendMessageA(FToolBar, TB_AUTOSIZE, 0, 0);

    FListView = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, nullptr,
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0,
                                0, 0, 0, FHandle, reinterpret_cast<HMENU>(IDC_LISTVIEW), instance, nullptr);
    SendMessageA(FListView, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // Widths are in pixels; each caption is converted with SysText before it is inserted.
    const std::pair<const char*, int> columns[] = {{"Název činnosti", 200}, {"Program", 110}, {"SQL příkaz", 350}};
    for (int i = 0; i < 3; ++i) {
        std::string caption = SysText(columns[i].first);
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = caption.data();
        column.cx = columns[i].second;
        SendMessageA(FListView, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }

    // Beyond the original window: the selected task's ID.
    FStatusBar = CreateWindowExA(0, STATUSCLASSNAMEA, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, FHandle,
                                 reinterpret_cast<HMENU>(IDC_STATUSBAR1), instance, nullptr);
    // Layout needs all three children; a WM_SIZE sent earlier returns through its null check.
    Layout();
}

// The list view fills the client area between the tool bar's height at the top and the status
// bar's height at the bottom; a client area too short for both gives it zero height.
void TFormNastPlan::Layout() {
    if (!FToolBar || !FListView || !FStatusBar) return;
    // Both bars resize themselves first, so their window rectangles are current.
    SendMessageA(FToolBar, TB_AUTOSIZE, 0, 0);
    SendMessageA(FStatusBar, WM_SIZE, 0, 0);
    RECT client{}, bar{}, status{};
    GetClientRect(FHandle, &client);
    GetWindowRect(FToolBar, &bar);
    GetWindowRect(FStatusBar, &status);
    const int top = bar.bottom - bar.top;
    const int bottom = client.bottom - (status.bottom - status.top);
    MoveWindow(FListView, 0, top, client.right, bottom > top ? bottom - top : 0, TRUE);
}

int TFormNastPlan::Run() {
    // Set before the loop, so WM_DESTROY posts the quit message only while Run is pumping.
    FRunning = true;
    ShowWindow(FHandle, SW_SHOWNORMAL);
    UpdateWindow(FHandle);
    SetFocus(FListView);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // Accelerators are checked before dispatch; once the window is destroyed, FHandle is null
        // and they are skipped.
        if (FHandle && TranslateAcceleratorA(FHandle, FAccelerators, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

LRESULT CALLBACK TFormNastPlan::WindowProc(HWND Window, UINT Message, WPARAM wParam, LPARAM lParam) {
    if (Message == WM_NCCREATE) {
        // WM_NCCREATE is the first message that carries the creation parameter; FHandle is set
        // here, so Handle can use it before CreateWindowExA returns.
        auto* form = static_cast<TFormNastPlan*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        form->FHandle = Window;
        SetWindowLongPtrA(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TFormNastPlan*>(GetWindowLongPtrA(Window, GWLP_USERDATA));
    // Messages before WM_NCCREATE have no object yet and go to the default procedure.
    if (!form) return DefWindowProcA(Window, Message, wParam, lParam);
    return form->Handle(Message, wParam, lParam);
}

LRESULT TFormNastPlan::Handle(UINT Message, WPARAM wParam, LPARAM lParam) {
    switch (Message) {
    case WM_SIZE:
        Layout();
        return 0;
    case WM_SETFOCUS:
        // Focus given to the frame passes on to the list, so keyboard commands act on its rows.
        if (FListView) SetFocus(FListView);
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case ID_ACTNOVY:
            acNovyClick();
            return 0;
        case ID_ACTOPRAV:
            acOpravClick();
            return 0;
        case ID_ACTODSTRAN:
            acOdstranClick();
            return 0;
        case ID_ACTKONEC:
            actKonecExecute();
            return 0;
        case ID_ACTPRIPOJENI:
            actPripojeniExecute();
            return 0;
        case ID_ACTABOUT:
            actAboutExecute();
            return 0;
        case ID_ACTHELP:
            actHelpExecute();
            return 0;
        case ID_ACTKOPIRUJPRIKAZ:
            actKopirujPrikazExecute();
            return 0;
        }
        break;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // Tooltip requests carry the button's command in idFrom. A static string keeps the text
        // valid after return; an id not in ToolTips leaves the text unset.
        if (header->code == TTN_GETDISPINFOA) {
            auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
            static std::string tip;
            for (const TToolTip& t : ToolTips)
                if (static_cast<int>(header->idFrom) == t.Command) {
                    tip = SysText(t.Utf8);
                    info->lpszText = tip.data();
                }
            return 0;
        }
        if (header->hwndFrom == FListView) {
            if (header->code == NM_DBLCLK) {
                acOpravClick();
                return 0;
            }
            if (header->code == LVN_ITEMCHANGED) {
                UpdateStatus();
                return 0;
            }
            if (header->code == NM_RCLICK) {
                POINT at{};
                GetCursorPos(&at);
                // The first submenu of the list menu opens at the cursor; its choices come back to
                // this window as WM_COMMAND.
                TrackPopupMenu(GetSubMenu(FListMenu, 0), TPM_RIGHTBUTTON, at.x, at.y, 0, FHandle, nullptr);
                return 0;
            }
        }
        break;
    }
    case WM_CONTEXTMENU:
        // The menu then opens 8 pixels inside the list's top-left corner.
        if (reinterpret_cast<HWND>(wParam) == FListView && lParam == -1) { // the keyboard's context menu key
            RECT place{};
            GetWindowRect(FListView, &place);
            TrackPopupMenu(GetSubMenu(FListMenu, 0), 0, place.left + 8, place.top + 8, 0, FHandle, nullptr);
            return 0;
        }
        break;
    case WM_CLOSE:
        // The window stays open when SaveBeforeClose returns false.
        if (SaveBeforeClose()) DestroyWindow(FHandle);
        return 0;
    case WM_DESTROY:
        // Null marks the window as gone, so the destructor does not destroy it again.
        FHandle = nullptr;
        if (FRunning) PostQuitMessage(0); // the program's message loop ends with the window
        return 0;
    }
    return DefWindowProcA(FHandle, Message, wParam, lParam);
}

// ------------------------------------------------------------ the list

void TFormNastPlan::LoadTaskList() {
    SendMessageA(FListView, LVM_DELETEALLITEMS, 0, 0);
    // ReadTaskRows also fills FSections, in the same order as the rows inserted here.
    const std::vector<TTaskRow> rows = ReadTaskRows(*FIniFile, FSections);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Copies are made because LVITEMA takes a non-const text pointer.
        std::string name = rows[i].Name;
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = name.data();
        const int index =
            static_cast<int>(SendMessageA(FListView, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        std::string kind = rows[i].Kind, command = rows[i].Command;
        LVITEMA sub{};
        sub.iSubItem = 1;
        sub.pszText = kind.data();
        SendMessageA(FListView, LVM_SETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&sub));
        sub.iSubItem = 2;
        sub.pszText = command.data();
        SendMessageA(FListView, LVM_SETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&sub));
    }
    UpdateStatus();
}

int TFormNastPlan::SelectedIndex() const {
    // Starting from -1 searches from the top; the result is -1 when nothing is selected.
    return static_cast<int>(SendMessageA(FListView, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void TFormNastPlan::SelectRow(int Index) {
    LVITEMA clear{};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Index -1 clears the state of every item, so at most one row ends up selected.
    SendMessageA(FListView, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    const int count = static_cast<int>(SendMessageA(FListView, LVM_GETITEMCOUNT, 0, 0));
    // An index outside the list, such as -1 for an empty list, leaves nothing selected.
    if (Index >= 0 && Index < count) {
        LVITEMA item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(FListView, LVM_SETITEMSTATE, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&item));
        SendMessageA(FListView, LVM_ENSUREVISIBLE, static_cast<WPARAM>(Index), FALSE);
    }
    UpdateStatus();
}

void TFormNastPlan::UpdateStatus() {
    const int index = SelectedIndex();
    // The ID is empty when no row is selected or the index has no section.
    const std::string id = index >= 0 && static_cast<size_t>(index) < FSections.size()
                               ? FSections[static_cast<size_t>(index)]
                               : std::string();
    SendMessageA(FStatusBar, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(TaskIdStatusText(id).c_str()));
}

// ------------------------------------------------------------ commands

void TFormNastPlan::acOpravClick() {
    // FLastIndex keeps the row position, which is reselected after the reload or an error.
    const int index = SelectedIndex();
    if (index < 0) return;
    std::string failure;
    try {
        FLastIndex = index;
        const std::string section = FSections.at(static_cast<size_t>(index));
        // The row's visible name is read from the list and passed to ReadTaskValues together with
        // the section.
        char name[4096] = {};
        LVITEMA item{};
        item.iSubItem = 0;
        item.pszText = name;
        item.cchTextMax = sizeof name;
        SendMessageA(FListView, LVM_GETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        TTaskValues values = ReadTaskValues(*FIniFile, section, name);
        if (ExecuteEditPlan(values, FHandle)) {
            // The file is saved and the list reloaded only on OK; Cancel changes nothing.
            SaveTaskValues(*FIniFile, section, values);
            LoadTaskList();
        }
    } catch (const std::exception& e) {
        failure = e.what();
        // An exception with an empty message still produces a box, showing "?".
        if (failure.empty()) failure = "?";
    }
    // Selection and focus are restored before the error box appears.
    SelectRow(FLastIndex);
    SetFocus(FListView);
    if (!failure.empty()) ShowErrorBox(failure, FHandle);
}

void TFormNastPlan::acNovyClick() {
    std::string section;
    try {
        // A failure to make an ID stops everything before the dialog opens.
        section = NewTaskId();
    } catch (const std::exception& e) {
        ShowErrorBox(e.what(), FHandle);
        return;
    }
    std::string failure;
    try {
        TTaskValues values = NewTaskValues();
        if (ExecuteEditPlan(values, FHandle)) {
            SaveTaskValues(*FIniFile, section, values);
            LoadTaskList();
        }
    } catch (const std::exception& e) {
        failure = e.what();
        if (failure.empty()) failure = "?";
    }
    // Selects the last row whether or not a task was added; on an empty list this is -1 and clears
    // the selection.
    SelectRow(static_cast<int>(SendMessageA(FListView, LVM_GETITEMCOUNT, 0, 0)) - 1);
    SetFocus(FListView);
    if (!failure.empty()) ShowErrorBox(failure, FHandle);
}

void TFormNastPlan::acOdstranClick() {
    const int index = SelectedIndex();
    if (index < 0) return;
    FLastIndex = index;
    if (!ConfirmYesNo(DeleteQuestion(), FHandle)) return;
    std::string failure;
    try {
        FIniFile->EraseSection(FSections.at(static_cast<size_t>(index)));
        LoadTaskList();
    } catch (const std::exception& e) {
        failure = e.what();
        if (failure.empty()) failure = "?";
    }
    // RowAfterDelete picks the row to select from the old position and the new count; a negative
    // row means none, and the focus is not moved.
    const int row = RowAfterDelete(FLastIndex, static_cast<int>(SendMessageA(FListView, LVM_GETITEMCOUNT, 0, 0)));
    SelectRow(row);
    if (row >= 0) SetFocus(FListView);
    if (!failure.empty()) ShowErrorBox(failure, FHandle);
}

// Closing goes through WM_CLOSE, so this menu command also gets SaveBeforeClose's question.
void TFormNastPlan::actKonecExecute() { PostMessageA(FHandle, WM_CLOSE, 0, 0); }

void TFormNastPlan::actPripojeniExecute() {
    TMainData* data = MainData();
    if (!data) return;
    Guarded(FHandle, [&] {
        // Prepares the connection and reloads the catalog list that the task dialog offers;
        // Guarded shows any error.
        data->PrepareConnection(true);
        data->LoadCatalogs(data->Catalogs.get());
    });
}

void TFormNastPlan::actAboutExecute() {
    Guarded(FHandle, [&] { ShowAboutBox(FHandle); });
}

void TFormNastPlan::actHelpExecute() {
    Guarded(FHandle, [&] {
        const std::string file = EditorHelpFilePath();
        // The file must exist and must not be a folder before the shell is asked to open it, so a
        // missing file gets its own message.
        const DWORD attributes = GetFileAttributesA(file.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
            throw Error(Format(SysText("Soubor nápovědy \"%s\" nebyl nalezen"), file));
        if (!ShellOpen(file, FHandle))
            throw Error(Format(SysText("Nápovědu \"%s\" se nepodařilo otevřít v prohlížeči"), file));
    });
}

void TFormNastPlan::actKopirujPrikazExecute() {
    const int index = SelectedIndex();
    if (index < 0 || static_cast<size_t>(index) >= FSections.size()) return;
    // Copies the run command for the selected row's section; a clipboard failure is ignored.
    CopyToClipboard(FHandle, RunnerCommandLine(FSections[static_cast<size_t>(index)]));
}

// ------------------------------------------------------------ the end

bool TFormNastPlan::SaveBeforeClose() {
    // Returns true when the window may close. It closes at once when there is no shared file or
    // nothing was modified. A file that was read-only when read is not written, so the user only
    // chooses whether to quit without the changes.
    TUniqueIniFile* shared = FIniFile ? FIniFile->Shared() : nullptr;
    if (!shared || !shared->Modified()) return true;
    const std::string file = shared->FileName();
    if (shared->ReadOnly()) {
        // A file that was read-only when it was read is not written.
        return ConfirmYesNo(Format(SysText("Soubor činností \"%s\" je jen pro čtení, změny provedené od spuštění "
                                           "programu do něj nebudou uloženy.\r\n\r\nUkončit program bez uložení změn?"),
                                   file),
                            FHandle);
    }
    // Retries the write until it succeeds or the user leaves the loop. Yes retries; No sets
    // FDiscardChanges, so the destructor drops the changes; Cancel or closing the box keeps the
    // program open.
    for (;;) {
        std::string failure;
        try {
            FIniFile->UpdateFile();
            return true;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // As in ShowErrorBox, a full stop ends the message before the explanation follows.
        if (!failure.empty() && failure.back() != '.') failure += '.';
        const std::string text =
            failure + Format(SysText("\r\n\r\nZměny činností nebyly uloženy do souboru \"%s\".\r\n\r\n"
                                     "Ano: zkusit znovu. Ne: ukončit bez uložení. Storno: zpět do programu."),
                             file);
        switch (MessageBoxA(FHandle, text.c_str(), ApplicationTitle().c_str(), MB_YESNOCANCEL | MB_ICONERROR)) {
        case IDYES:
            continue;
        case IDNO:
            FDiscardChanges = true;
            return true;
        default:
            return false;
        }
    }
}

} // namespace znx::editor
