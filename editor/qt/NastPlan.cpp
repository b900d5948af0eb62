/*
 * Implements the editor's main window: a three-column list of the tasks in the task definition
 * file, plus actions to create, edit and delete tasks, set the data connection, open help and
 * about, and copy a task's runner command. Every command works through FIniFile and FSections; a
 * list row's index is also used as an index into FSections, and LoadTaskList rebuilds the list
 * from the file after each change. The task dialog and the GUID source are function-local statics
 * that tests can replace. The file is written only when the window closes, through
 * SaveBeforeClose, or without questions through SaveWithoutQuestions. The destructor then either
 * releases the file or drops its changes, depending on FDiscardChanges.
 */
#include "editor/qt/NastPlan.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QStatusBar>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QUuid>
#include <cstdio>
#include <exception>

#include "editor/core/EditPlanModel.h"
#include "editor/core/TaskList.h"
#include "editor/qt/Dialogs.h"
#include "editor/qt/EditPlan.h"
#include "editor/qt/Resources.h"
#include "editor/qt/Shell.h"
#include "editor/qt/about.h"
#include "editor/qt/data.h"
#include "platform/error.h"
#include "platform/process.h"
#include "platform/text.h"
#include "storage/TaskFile.h"

namespace znx::editor {
namespace {

// The captions are UTF-8 literals with accented letters, and decoding them explicitly as UTF-8
// keeps those letters intact.
QString Cz(const char* utf8) { return QString::fromUtf8(utf8); }

// A function-local static is created on first use and shared by every window; while it is empty,
// NewTaskId falls back to QUuid.
std::function<QString()>& GuidGenerator() {
    static std::function<QString()> generator;
    return generator;
}

// Shared by every window in the same way; while it is empty, RunEditPlan calls ExecuteEditPlan.
TFormNastPlan::TEditPlanFunction& EditPlanFunction() {
    static TFormNastPlan::TEditPlanFunction function;
    return function;
}

bool RunEditPlan(QString& name, QString& keyword, QStringList& sql, int& timeout, QStringList& targets) {
    if (EditPlanFunction()) return EditPlanFunction()(name, keyword, sql, timeout, targets);
    return ExecuteEditPlan(name, keyword, sql, timeout, targets);
}

// The task dialog over the core's values.
bool EditTask(TTaskValues& values) {
    // The dialog works on copies in Qt types, so a cancelled dialog leaves values untouched; only
    // on true are all five fields written back.
    QString name = ToQ(values.Name), keyword = ToQ(values.TypeKeyword);
    QStringList sql = ToQList(values.SqlLines), targets = ToQList(values.Targets);
    int timeout = values.Timeout;
    if (!RunEditPlan(name, keyword, sql, timeout, targets)) return false;
    values.Name = FromQ(name);
    values.TypeKeyword = FromQ(keyword);
    values.SqlLines = FromQList(sql);
    values.Timeout = timeout;
    values.Targets = FromQList(targets);
    return true;
}

} // namespace

// ------------------------------------------------------------ files and IDs

QString TFormNastPlan::TaskFilePath() { return ToQ(EditorTaskFilePath()); }

QString TFormNastPlan::HelpFilePath() { return ToQ(EditorHelpFilePath()); }

// Storing an empty function here makes RunEditPlan use ExecuteEditPlan again.
void TFormNastPlan::SetEditPlanFunction(TEditPlanFunction Function) { EditPlanFunction() = std::move(Function); }

void TFormNastPlan::SetGuidGenerator(std::function<QString()> Generator) { GuidGenerator() = std::move(Generator); }

QString TFormNastPlan::NewTaskId() {
    QString text;
    // The text stays empty when the replaced generator returns empty text or QUuid yields a null
    // GUID, and that empty text is what TaskIdFromGuidText then receives as a failure.
    if (GuidGenerator()) {
        text = GuidGenerator()();
    } else {
        QUuid guid = QUuid::createUuid();
        // WithBraces gives the braced text form, the same form a replaced generator is expected to
        // return.
        if (!guid.isNull()) text = guid.toString(QUuid::WithBraces);
    }
    return ToQ(TaskIdFromGuidText(FromQ(text)));
}

// ------------------------------------------------------------ the window

TFormNastPlan::TFormNastPlan(const QString& FileName, QWidget* Parent) : QMainWindow(Parent) {
    // Runs before ProgramIcon and FormFont are used below.
    InitEditorResources();
    setObjectName("FormNastPlan");
    setWindowTitle(Cz("Manažer plánovaných činností"));
    setWindowIcon(ProgramIcon());
    setFont(FormFont());
    setContextMenuPolicy(Qt::NoContextMenu); // no menu for hiding the tool bar
    // A first size only; showEvent adjusts it once for the frame.
    resize(637, 429);

    ListView = new QTreeWidget(this);
    ListView->setObjectName("ListView");
    ListView->setColumnCount(3);
    ListView->setHeaderLabels({Cz("Název činnosti"), Cz("Program"), Cz("SQL příkaz")});
    ListView->setColumnWidth(0, 200);
    ListView->setColumnWidth(1, 110);
    ListView->setColumnWidth(2, 350);
    // The fixed widths total 200 + 110 + 350 = 660, and with no stretching of the last column a
    // narrower viewport shows a horizontal scroll bar instead of squeezing the SQL column.
    ListView->header()->setStretchLastSection(false);
    ListView->header()->setSectionsMovable(false);
    ListView->setRootIsDecorated(false);
    ListView->setItemsExpandable(false);
    ListView->setUniformRowHeights(true);
    ListView->setSortingEnabled(false);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setAllColumnsShowFocus(true);
    // The selection stays visible when the list loses the focus.
    QPalette palette = ListView->palette();
    // The inactive colour group copies the active highlight colours.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    ListView->setPalette(palette);
    // Mouse events of a tree widget arrive at its viewport, not at the widget itself, so the
    // filter is installed there for eventFilter to see double clicks.
    ListView->viewport()->installEventFilter(this);
    setCentralWidget(ListView);

    CreateActions();
    FormCreate(FileName);
}

TFormNastPlan::~TFormNastPlan() {
    if (FDiscardChanges && FIniFile) {
        // Ended without saving (the user's choice, or a save at a signal that
        // failed): the changes are dropped, nothing is written.
        FIniFile->DropChangesAndRelease();
        return;
    }
    if (FIniFile) {
        try {
            // Release may throw, and an exception must not leave a destructor, so it is caught and
            // shown instead.
            FIniFile->Release();
        } catch (const std::exception& e) {
            ShowErrorBox(ToQ(e.what()));
        }
    }
}

void TFormNastPlan::CreateActions() {
    ActionList1 = new QObject(this);
    ActionList1->setObjectName("ActionList1");

    // The image order is delete, new, open, which is why the actions below take indexes 1, 2 and
    // 0.
    mainImageList = {DeleteImage(), NewImage(), OpenImage()};

    // The action is owned by ActionList1 and also added to the window, so its shortcut works even
    // though the action is not on any visible widget. The image pointer is only read while make
    // runs, as QIcon copies it.
    auto make = [this](const char* name, const char* caption, const char* hint, QKeySequence key, const QPixmap* image,
                       void (TFormNastPlan::*handler)()) {
        auto* action = new QAction(Cz(caption), ActionList1);
        action->setObjectName(QString::fromLatin1(name));
        if (hint) {
            action->setToolTip(Cz(hint));
            action->setStatusTip(Cz(hint));
        }
        if (!key.isEmpty()) action->setShortcut(key);
        if (image) action->setIcon(QIcon(*image));
        action->setIconVisibleInMenu(false); // the menu shows no icons
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
        return action;
    };
    actNovy = make("actNovy", "&Nová činnost", "Nová činnost", QKeySequence(Qt::Key_F2), &mainImageList[1],
                   &TFormNastPlan::acNovyClick);
    actOprav = make("actOprav", "&Opravit činnost", "Opravit činnost", QKeySequence(Qt::Key_F4), &mainImageList[2],
                    &TFormNastPlan::acOpravClick);
    actOdstran = make("actOdstran", "O&dstranit činnost", "Odstranit činnost", QKeySequence(Qt::Key_F3),
                      &mainImageList[0], &TFormNastPlan::acOdstranClick);
    actKonec = make("actKonec", "&Konec", nullptr, QKeySequence(Qt::CTRL | Qt::Key_K), nullptr,
                    &TFormNastPlan::actKonecExecute);
    actPripojeni = make("actPripojeni", "Nastavit &připojení k datům", "Nastavit připojení k datům", QKeySequence(),
                        nullptr, &TFormNastPlan::actPripojeniExecute);
    actAbout = make("actAbout", "&O programu", nullptr, QKeySequence(), nullptr, &TFormNastPlan::actAboutExecute);
    actHelp = make("actHelp", "Nápo&věda", nullptr, QKeySequence(), nullptr, &TFormNastPlan::actHelpExecute);

    MainMenu1 = menuBar();
    MainMenu1->setObjectName("MainMenu1");
    QMenu* tasks = MainMenu1->addMenu(Cz("Či&nnosti"));
    tasks->setObjectName("Cinnosti1");
    tasks->addAction(actNovy);
    tasks->addAction(actOprav);
    tasks->addAction(actOdstran);
    tasks->addSeparator();
    tasks->addAction(actKonec);
    QMenu* settings = MainMenu1->addMenu(Cz("&Nastavení"));
    settings->setObjectName("Nastaveni1");
    settings->addAction(actPripojeni);
    QMenu* help = MainMenu1->addMenu(Cz("Nápo&věda"));
    help->setObjectName("Napoveda1");
    help->addAction(actHelp);
    help->addAction(actAbout);

    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // An 8-pixel spacer before the first tool button.
    auto* gap = new QWidget(ToolBar1);
    gap->setObjectName("ToolButton1");
    gap->setFixedWidth(8);
    ToolBar1->addWidget(gap);
    ToolBar1->addAction(actNovy);
    ToolBar1->addAction(actOprav);
    ToolBar1->addAction(actOdstran);

    // The selected task's ID, and its runner command line on the list's
    // context menu (Ctrl+C copies it too).
    actKopirujPrikaz = make("actKopirujPrikaz", "Kopírovat &spouštěcí příkaz",
                            "Zkopíruje příkaz vykonar /A<ID> vybrané činnosti do schránky",
                            QKeySequence(Qt::CTRL | Qt::Key_C), nullptr, &TFormNastPlan::actKopirujPrikazExecute);
    // Right-clicking the list shows the list's own actions, while the main window itself shows no
    // context menu.
    ListView->setContextMenuPolicy(Qt::ActionsContextMenu);
    ListView->addAction(actKopirujPrikaz);
    StatusBar1 = statusBar();
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    labelTaskId = new QLabel(StatusBar1);
    labelTaskId->setObjectName("labelTaskId");
    // Lets the user select the ID with the mouse and copy it.
    labelTaskId->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StatusBar1->addWidget(labelTaskId, 1);
    connect(ListView, &QTreeWidget::itemSelectionChanged, this, &TFormNastPlan::UpdateStatus);
}

void TFormNastPlan::FormCreate(const QString& FileName) {
    // An empty FileName falls back to the editor's own file beside the executable.
    const QString file = FileName.isEmpty() ? TaskFilePath() : FileName;
    FIniFile = std::make_unique<TPLVIniFile>(FromQ(file));
    LoadTaskList();
    // The first row is selected only when the list has rows; otherwise nothing is selected.
    if (ListView->topLevelItemCount() > 0) SelectRow(0);
}

void TFormNastPlan::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    if (FShownOnce) return;
    FShownOnce = true;
    // 637 × 429 with the frame, centred on the screen.
    QSize frame = frameGeometry().size() - geometry().size();
    resize(QSize(637, 429) - frame);
    if (QScreen* s = screen()) {
        QRect area = s->availableGeometry();
        // move places the frame's top-left corner, so half the outer size is taken from the
        // centre. With an area of 1920 × 1040 at the origin, the centre is (959, 519) and the
        // window goes to (641, 305).
        move(area.center() - QPoint(637 / 2, 429 / 2));
    }
}

bool TFormNastPlan::eventFilter(QObject* Watched, QEvent* Event) {
    // A double click anywhere in the viewport, even below the last row, calls Edit, which does
    // nothing when no row is selected. Returning true keeps the tree from handling the double
    // click itself.
    if (Watched == ListView->viewport() && Event->type() == QEvent::MouseButtonDblClick) {
        acOpravClick();
        return true;
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// ------------------------------------------------------------ the list

void TFormNastPlan::LoadTaskList() {
    ListView->clear();
    QList<QTreeWidgetItem*> rows;
    // FSections is handed to ReadTaskRows together with the file, and all rows are then added in
    // one call.
    for (const TTaskRow& row : ReadTaskRows(*FIniFile, FSections))
        rows << new QTreeWidgetItem(QStringList{ToQ(row.Name), ToQ(row.Kind), ToQ(row.Command)});
    ListView->addTopLevelItems(rows);
    // Clearing removed the selection, so the status label is brought up to date.
    UpdateStatus();
}

int TFormNastPlan::SelectedIndex() const {
    const QList<QTreeWidgetItem*> selected = ListView->selectedItems();
    if (selected.isEmpty()) return -1;
    // With SingleSelection, the first selected item is the only one.
    return ListView->indexOfTopLevelItem(selected.first());
}

void TFormNastPlan::SelectRow(int Index) {
    if (Index >= 0 && Index < ListView->topLevelItemCount()) {
        QTreeWidgetItem* item = ListView->topLevelItem(Index);
        ListView->setCurrentItem(item);
        ListView->scrollToItem(item);
    } else {
        // Any index outside the list, -1 included, leaves no row selected or current.
        ListView->clearSelection();
        ListView->setCurrentItem(nullptr);
    }
}

// ------------------------------------------------------------ commands

void TFormNastPlan::acOpravClick() {
    int index = SelectedIndex();
    if (index < 0) return;
    QString failure;
    bool failed = false;
    try {
        // FLastIndex is set before anything can throw, so the same row is selected again after a
        // reload or a failure.
        FLastIndex = index;
        // at() throws for an index beyond FSections, and the catch below turns that into an error
        // box.
        const std::string section = FSections.at(static_cast<size_t>(index));
        TTaskValues values = ReadTaskValues(*FIniFile, section, FromQ(ListView->topLevelItem(index)->text(0)));
        if (EditTask(values)) {
            SaveTaskValues(*FIniFile, section, values);
            LoadTaskList();
        }
    } catch (const std::exception& e) {
        failed = true;
        failure = ToQ(e.what());
    }
    SelectRow(FLastIndex);
    ListView->setFocus();
    // The error box comes last, after the selection and focus are restored.
    if (failed) ShowErrorBox(failure, this);
}

void TFormNastPlan::acNovyClick() {
    QString section;
    try {
        // The ID is made before the dialog opens, and a failure shows the error without opening
        // the dialog.
        section = NewTaskId();
    } catch (const std::exception& e) {
        ShowErrorBox(ToQ(e.what()), this);
        return;
    }
    QString failure;
    bool failed = false;
    try {
        TTaskValues values = NewTaskValues();
        if (EditTask(values)) {
            // The task is written under the new ID only when the dialog ends with OK.
            SaveTaskValues(*FIniFile, FromQ(section), values);
            LoadTaskList();
        }
    } catch (const std::exception& e) {
        failed = true;
        failure = ToQ(e.what());
    }
    // The last row is selected whether or not a task was added; on an empty list, -1 clears the
    // selection.
    SelectRow(ListView->topLevelItemCount() - 1);
    ListView->setFocus();
    if (failed) ShowErrorBox(failure, this);
}

void TFormNastPlan::acOdstranClick() {
    int index = SelectedIndex();
    if (index < 0) return;
    // The index is kept before the question, so RowAfterDelete works from the row that was
    // deleted.
    FLastIndex = index;
    if (!ConfirmYesNo(ToQ(DeleteQuestion()), this)) return;
    QString failure;
    bool failed = false;
    try {
        FIniFile->EraseSection(FSections.at(static_cast<size_t>(index)));
        LoadTaskList();
    } catch (const std::exception& e) {
        failed = true;
        failure = ToQ(e.what());
    }
    // RowAfterDelete gets the old index and the new row count; the list takes focus only when a
    // row is left to select.
    const int row = RowAfterDelete(FLastIndex, ListView->topLevelItemCount());
    SelectRow(row);
    if (row >= 0) ListView->setFocus();
    if (failed) ShowErrorBox(failure, this);
}

void TFormNastPlan::actKonecExecute() { close(); }

void TFormNastPlan::actPripojeniExecute() {
    TMainData* module = MainData();
    // Without the data module, the command does nothing.
    if (!module) return;
    try {
        // The connection is prepared first, then the catalogs are reloaded into the module's own
        // Catalogs.
        module->PrepareConnection(true);
        module->LoadCatalogs(module->Catalogs.get());
    } catch (const std::exception& e) {
        ShowErrorBox(ToQ(e.what()), this);
    }
}

void TFormNastPlan::actAboutExecute() {
    try {
        TFormAbout about;
        about.exec();
    } catch (const std::exception& e) {
        ShowErrorBox(ToQ(e.what()), this);
    }
}

void TFormNastPlan::actHelpExecute() {
    try {
        const QString file = HelpFilePath();
        // The file's existence is checked first, so a missing file gets its own message instead of
        // a failed open.
        if (!QFileInfo(file).isFile()) throw Error(FromQ(Cz("Soubor nápovědy \"%1\" nebyl nalezen").arg(file)));
        QUrl url = QUrl::fromLocalFile(file);
        url.setFragment(QStringLiteral("kontext1")); // the topic of context number 1
        if (!ShellOpen(url)) throw Error(FromQ(Cz("Nápovědu \"%1\" se nepodařilo otevřít v prohlížeči").arg(file)));
    } catch (const std::exception& e) {
        ShowErrorBox(ToQ(e.what()), this);
    }
}

void TFormNastPlan::UpdateStatus() {
    if (!labelTaskId) return;
    const int index = SelectedIndex();
    // The bounds check keeps a selected row that has no section from indexing past FSections; such
    // a row and no selection both give an empty ID.
    const std::string id = index >= 0 && static_cast<size_t>(index) < FSections.size()
                               ? FSections[static_cast<size_t>(index)]
                               : std::string();
    labelTaskId->setText(ToQ(TaskIdStatusText(id)));
}

void TFormNastPlan::actKopirujPrikazExecute() {
    const int index = SelectedIndex();
    // Ctrl+C does nothing when no row is selected.
    if (index < 0 || static_cast<size_t>(index) >= FSections.size()) return;
    QGuiApplication::clipboard()->setText(ToQ(RunnerCommandLine(FSections[static_cast<size_t>(index)])));
}

// ------------------------------------------------------------ the end

bool TFormNastPlan::SaveBeforeClose() {
    TUniqueIniFile* shared = FIniFile ? FIniFile->Shared() : nullptr;
    // Nothing is asked or written when there is no shared file or it has no changes.
    if (!shared || !shared->Modified()) return true;
    const QString file = ToQ(shared->FileName());
    // A read-only file cannot be written, so the user's answer alone decides whether the window
    // closes.
    if (shared->ReadOnly()) {
        return ConfirmYesNo(Cz("Soubor činností \"%1\" je jen pro čtení, změny provedené od spuštění "
                               "programu do něj nebudou uloženy.\n\nUkončit program bez uložení změn?")
                                .arg(file),
                            this);
    }
    // Repeats until the write succeeds or the user chooses Back or Discard. Retry runs UpdateFile
    // again; Discard sets FDiscardChanges so the destructor drops the changes; Back, Escape, or
    // any other way of closing the box returns false and keeps the window open.
    for (;;) {
        QString failure;
        try {
            FIniFile->UpdateFile();
            return true;
        } catch (const std::exception& e) {
            failure = ToQ(e.what());
        }
        // The full stop ends the reason as a sentence before the added paragraph.
        if (!failure.endsWith('.')) failure += '.';
        QMessageBox box(QMessageBox::Critical, ApplicationTitle(),
                        failure + Cz("\n\nZměny činností nebyly uloženy do souboru \"%1\".").arg(file),
                        QMessageBox::NoButton, this);
        box.setObjectName("SaveFailureBox");
        QPushButton* retry = box.addButton(Cz("&Zkusit znovu"), QMessageBox::AcceptRole);
        retry->setObjectName("btnRetry");
        QPushButton* back = box.addButton(Cz("Zpět do &programu"), QMessageBox::RejectRole);
        back->setObjectName("btnBack");
        QPushButton* discard = box.addButton(Cz("&Ukončit bez uložení"), QMessageBox::DestructiveRole);
        discard->setObjectName("btnDiscard");
        box.setDefaultButton(retry);
        box.setEscapeButton(back);
        box.exec();
        if (box.clickedButton() == retry) continue;
        if (box.clickedButton() == discard) {
            FDiscardChanges = true;
            return true;
        }
        return false;
    }
}

void TFormNastPlan::SaveWithoutQuestions() {
    TUniqueIniFile* shared = FIniFile ? FIniFile->Shared() : nullptr;
    // Read-only and unchanged files are skipped, as there is no one to ask.
    if (!shared || !shared->Modified() || shared->ReadOnly()) return;
    try {
        FIniFile->UpdateFile();
    } catch (const std::exception& e) {
        // Nobody is there to answer a question: the reason goes where the
        // session's messages go.
        std::fprintf(stderr, "%s\n", e.what());
    }
}

void TFormNastPlan::EndWithoutQuestions() {
    // Saving comes first; marking the changes as discarded then keeps the destructor from writing
    // again, and exit bypasses closeEvent and its questions.
    SaveWithoutQuestions();
    FDiscardChanges = true; // saved, or it cannot be: the end asks nothing more
    QApplication::exit(0);  // every event loop ends, modal ones too; no close question
}

void TFormNastPlan::closeEvent(QCloseEvent* Event) {
    // Ignoring the event keeps the window open when the user chose to go back.
    if (SaveBeforeClose())
        Event->accept();
    else
        Event->ignore();
}

} // namespace znx::editor
