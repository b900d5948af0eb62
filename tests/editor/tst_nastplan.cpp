// The main window: the task list, New, Edit, Delete, the menu and tool bar,
// help, and the file written once as the window goes.
#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/qt/NastPlan.h"
#include "editor/qt/Shell.h"
#include "editor/qt/data.h"
#include "platform/error.h"
#include "platform/process.h"
#include "storage/PLVIni.h"
#include "tests/editor/support/EditorTest.h"

using namespace znx::editor;
using namespace znx::editor::test;

namespace {

// Five tasks, the third one in the middle.
const char* FiveTasks = "[T1]\nName=První\ntype=KORAL\nSQL=SELECT 1\n\n"
                        "[T2]\nName=Druhá\ntype=KASTELAN\nSQL0=SELECT 2\n\n"
                        "[T3]\nName=Třetí\ntype=CS_ALL\ntimeout=45\nSQL0=DBCC SHRINKDATABASE(0)\nSQL1=GO\n"
                        "catalog0=Účetnictví\ncatalog1=Sklad\n\n"
                        "[T4]\nName=Čtvrtá\ntype=PARADOX\nSQL=BACKUP /data\n\n"
                        "[T5]\nName=Pátá\ntype=PARADOX_R\nSQL=BACKUP /data2\n";

struct EditCall {
    QString name, keyword;
    QStringList sql, targets;
    int timeout = 0;
};

// Gives the file's inode number, or 0 when stat fails. Tests compare inodes before and after: a
// new inode shows the file was replaced by a write. The same inode together with the same text
// shows it was left alone.
ino_t InodeOf(const QString& path) {
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
}

// Returns the three column texts (name, program, SQL) of top-level row i. i must be an existing
// row, so callers check topLevelItemCount first.
QStringList Row(QTreeWidget* list, int i) {
    QTreeWidgetItem* item = list->topLevelItem(i);
    return {item->text(0), item->text(1), item->text(2)};
}

} // namespace

// Every test opens the window on vykonar.ini in a fresh temporary folder. The edit dialog is
// replaced once for the whole class by a lambda that records each call in calls and asks answer
// what to do, so no real dialog opens.
class TestNastPlan : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Path of vykonar.ini inside the current test's temporary folder; init sets it anew for each
    // test.
    QString file;
    // Each call of the edit function, in order. Each entry is appended before answer changes its
    // copy, so it holds the values the editor passed in, not the edited ones.
    QList<EditCall> calls;
    // What the dialog stand-in answers: false for Cancel, else it sets the values.
    std::function<bool(EditCall&)> answer;
    // Installed as main data for every test and never filled in.
    // connectionCommandWithoutServerChangesNothing checks that it stays without catalogs and
    // without a server.
    TMainData noServer; // no server product: ServerInstalled false, no catalogs

    // Writes content through Cz when it is not null; otherwise the window reads whatever file the
    // test or init left, or none. The window is shown and made active so key clicks reach it. The
    // returned pointer owns the window, and reset destroys it, which tests use to check what
    // happens on disk at the end.
    std::unique_ptr<TFormNastPlan> Open(const char* content) {
        if (content) WriteText(file, Cz(content));
        auto form = std::make_unique<TFormNastPlan>(file);
        form->show();
        QApplication::setActiveWindow(form.get());
        return form;
    }

private slots:
    // The lambda copies the in/out arguments into an EditCall and logs it. With no answer, or an
    // answer that returns false, it reports Cancel and leaves the arguments untouched; otherwise
    // it copies every field back. Because init clears answer, every dialog cancels unless a test
    // sets one.
    void initTestCase() {
        SetMainData(&noServer);
        TFormNastPlan::SetEditPlanFunction(
            [this](QString& name, QString& keyword, QStringList& sql, int& timeout, QStringList& targets) {
                EditCall call{name, keyword, sql, targets, timeout};
                calls << call;
                if (!answer || !answer(call)) return false;
                name = call.name;
                keyword = call.keyword;
                sql = call.sql;
                timeout = call.timeout;
                targets = call.targets;
                return true;
            });
    }
    // Puts back the default edit function and clears main data, so nothing keeps pointing at
    // noServer once the test object is gone.
    void cleanupTestCase() {
        TFormNastPlan::SetEditPlanFunction({});
        SetMainData(nullptr);
    }
    // Replacing the unique_ptr deletes the previous folder with its file, so each test starts
    // without vykonar.ini. The GUID generator is reset so a generator set by an earlier test
    // cannot carry over into this one.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        file = dir->path() + "/vykonar.ini";
        calls.clear();
        answer = nullptr;
        TFormNastPlan::SetGuidGenerator({});
    }

    // Checks the window as built: object names, Czech captions, column widths 200/110/350,
    // single-row selection, no sorting, and an outer size of 637 × 429 including the window frame.
    void formLayout() {
        auto form = Open(FiveTasks);
        QCOMPARE(form->windowTitle(), Cz("Manažer plánovaných činností"));
        QCOMPARE(form->ListView->objectName(), QString("ListView"));
        QCOMPARE(form->ToolBar1->objectName(), QString("ToolBar1"));
        QCOMPARE(form->MainMenu1->objectName(), QString("MainMenu1"));
        QCOMPARE(form->ListView->headerItem()->text(0), Cz("Název činnosti"));
        QCOMPARE(form->ListView->headerItem()->text(1), Cz("Program"));
        QCOMPARE(form->ListView->headerItem()->text(2), Cz("SQL příkaz"));
        QCOMPARE(form->ListView->columnWidth(0), 200);
        QCOMPARE(form->ListView->columnWidth(1), 110);
        QCOMPARE(form->ListView->columnWidth(2), 350);
        QCOMPARE(form->ListView->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(form->ListView->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(!form->ListView->isSortingEnabled());
        QCOMPARE(form->frameGeometry().size(), QSize(637, 429));

        // One expected action: object name, caption with its & mnemonic, tooltip (nullptr means
        // not checked), shortcut, and whether it carries an image.
        struct A {
            const char* name;
            const char* caption;
            const char* hint;
            QKeySequence key;
            bool image;
        };
        const A actions[] = {
            {"actNovy", "&Nová činnost", "Nová činnost", QKeySequence(Qt::Key_F2), true},
            {"actOprav", "&Opravit činnost", "Opravit činnost", QKeySequence(Qt::Key_F4), true},
            {"actOdstran", "O&dstranit činnost", "Odstranit činnost", QKeySequence(Qt::Key_F3), true},
            {"actKonec", "&Konec", nullptr, QKeySequence(Qt::CTRL | Qt::Key_K), false},
            {"actPripojeni", "Nastavit &připojení k datům", "Nastavit připojení k datům", QKeySequence(), false},
            {"actAbout", "&O programu", nullptr, QKeySequence(), false},
            {"actHelp", "Nápo&věda", nullptr, QKeySequence(), false},
        };
        // Each action is looked up by object name; captions and tooltips go through Cz because
        // they hold Czech letters. All seven actions must be enabled and must hide their image in
        // menus.
        for (const A& a : actions) {
            auto* action = form->findChild<QAction*>(a.name);
            QVERIFY2(action, a.name);
            QCOMPARE(action->text(), Cz(a.caption));
            // Konec, About and Help have no tooltip to compare.
            if (a.hint) QCOMPARE(action->toolTip(), Cz(a.hint));
            QCOMPARE(action->shortcut(), a.key);
            QCOMPARE(!action->icon().isNull(), a.image);
            QVERIFY(!action->isIconVisibleInMenu());
            QVERIFY(action->isEnabled());
        }
        // The tool bar: a gap of 8 pixels, then New, Edit, Delete with images of 16 × 16.
        const QList<QAction*> bar = form->ToolBar1->actions();
        // The first tool bar entry is the gap, whose widget must be exactly 8 pixels wide; the
        // three commands follow in the order New, Edit, Delete.
        QCOMPARE(bar.size(), 4);
        QCOMPARE(form->ToolBar1->widgetForAction(bar[0])->width(), 8);
        QCOMPARE(bar[1], form->actNovy);
        QCOMPARE(bar[2], form->actOprav);
        QCOMPARE(bar[3], form->actOdstran);
        QCOMPARE(form->ToolBar1->iconSize(), QSize(16, 16));
        // Each image must be 16 × 16. It must also either have colour or carry alpha, so a plain
        // grey image without transparency fails.
        for (const QPixmap& image : form->mainImageList) {
            QCOMPARE(image.size(), QSize(16, 16));
            QVERIFY(!image.toImage().allGray() || image.hasAlpha());
        }
        // The menus and their items in order.
        const QList<QAction*> menus = form->MainMenu1->actions();
        // Three menus, each caption with its own mnemonic. The tasks menu holds five entries, with
        // a separator between Delete and Konec.
        QCOMPARE(menus.size(), 3);
        QCOMPARE(menus[0]->text(), Cz("Či&nnosti"));
        QCOMPARE(menus[1]->text(), Cz("&Nastavení"));
        QCOMPARE(menus[2]->text(), Cz("Nápo&věda"));
        const QList<QAction*> tasks = menus[0]->menu()->actions();
        QCOMPARE(tasks.size(), 5);
        QCOMPARE(tasks[0], form->actNovy);
        QCOMPARE(tasks[1], form->actOprav);
        QCOMPARE(tasks[2], form->actOdstran);
        QVERIFY(tasks[3]->isSeparator());
        QCOMPARE(tasks[4], form->actKonec);
        QCOMPARE(menus[1]->menu()->actions(), QList<QAction*>{form->actPripojeni});
        // The help menu lists Help before About.
        QCOMPARE(menus[2]->menu()->actions(), (QList<QAction*>{form->actHelp, form->actAbout}));
    }

    // Both the task file and the help page are expected in the folder of the running executable.
    void taskFileBesideExecutable() {
        const QString exeDir = QFileInfo(QString::fromStdString(znx::ExecutablePath())).absolutePath();
        QCOMPARE(TFormNastPlan::TaskFilePath(), exeDir + "/vykonar.ini");
        QCOMPARE(TFormNastPlan::HelpFilePath(), exeDir + "/Planora.html");
    }

    // Each row holds a section body and the expected name, program and SQL columns. Only
    // upper-case known keywords get a display name; "koral" and "ORACLE" appear as written. The
    // SQL column takes plain SQL wherever it stands, else SQL0; for example SQL1=one, SQL=single,
    // SQL0=zero gives "single".
    void columns_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("row");
        QTest::newRow("KORAL") << "Name=A\ntype=KORAL\nSQL=SELECT 1"
                               << QStringList{"A", Cz("Koral/Korálek"), "SELECT 1"};
        QTest::newRow("KASTELAN") << "Name=B\ntype=KASTELAN\nSQL=x" << QStringList{"B", Cz("Kastelán"), "x"};
        QTest::newRow("CS_ALL") << "Name=C\ntype=CS_ALL\nSQL=x" << QStringList{"C", Cz("Hromadně CS"), "x"};
        QTest::newRow("PARADOX") << "Name=D\ntype=PARADOX\nSQL=x" << QStringList{"D", Cz("Složka"), "x"};
        QTest::newRow("PARADOX_R") << "Name=E\ntype=PARADOX_R\nSQL=x"
                                   << QStringList{"E", Cz("Složka a podsložky"), "x"};
        QTest::newRow("lower-case keyword") << "Name=F\ntype=koral\nSQL=x" << QStringList{"F", "koral", "x"};
        QTest::newRow("unknown keyword") << "Name=G\ntype=ORACLE\nSQL=x" << QStringList{"G", "ORACLE", "x"};
        QTest::newRow("no type") << "Name=H\nSQL=SELECT 8" << QStringList{"H", "", "SELECT 8"};
        QTest::newRow("numbered SQL only")
            << "Name=I\ntype=KORAL\nSQL0=first\nSQL1=second" << QStringList{"I", Cz("Koral/Korálek"), "first"};
        QTest::newRow("SQL before numbered")
            << "Name=J\nSQL1=one\nSQL=single\nSQL0=zero" << QStringList{"J", "", "single"};
        QTest::newRow("no command") << "Name=K\ntype=KORAL" << QStringList{"K", Cz("Koral/Korálek"), ""};
        QTest::newRow("no name") << "type=KORAL\nSQL=x" << QStringList{"", Cz("Koral/Korálek"), "x"};
        QTest::newRow("Czech text") << Cz("Name=Záloha účtů\nSQL=BACKUP DATABASE [Účty]")
                                    << QStringList{Cz("Záloha účtů"), "", Cz("BACKUP DATABASE [Účty]")};
    }
    // A file with the one section S gives exactly one row, and that row is selected after loading.
    void columns() {
        QFETCH(QString, body);
        QFETCH(QStringList, row);
        // The body is written without Cz, so the Czech row passes its text through Cz itself.
        WriteText(file, "[S]\n" + body + "\n");
        auto form = Open(nullptr);
        QCOMPARE(form->ListView->topLevelItemCount(), 1);
        QCOMPARE(Row(form->ListView, 0), row);
        QCOMPARE(form->SelectedIndex(), 0);
    }

    // Rows and Sections() both follow the order of sections in the file, and the first row is
    // selected.
    void rowsInFileOrder() {
        auto form = Open(FiveTasks);
        QCOMPARE(form->ListView->topLevelItemCount(), 5);
        QCOMPARE(form->Sections(), (znx::TStrings{"T1", "T2", "T3", "T4", "T5"}));
        QCOMPARE(form->ListView->topLevelItem(2)->text(0), Cz("Třetí"));
        QCOMPARE(form->SelectedIndex(), 0);
    }

    // Covers two cases: no file at all, and a file of zero bytes.
    void emptyOrMissingFile_data() {
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << false;
        QTest::newRow("empty") << true;
    }
    // With no rows, F4, F3 and a double-click on the empty list do nothing and show no box. F2
    // still calls the dialog with defaults: empty name, KORAL, 600, no SQL and no databases. With
    // no answer set, that call cancels, so nothing is modified.
    void emptyOrMissingFile() {
        QFETCH(bool, exists);
        if (exists) WriteText(file, "");
        auto form = Open(nullptr);
        QCOMPARE(form->ListView->topLevelItemCount(), 0);
        QCOMPARE(form->SelectedIndex(), -1);
        ModalDriver boxes;
        QTest::keyClick(form->ListView, Qt::Key_F4);
        QTest::keyClick(form->ListView, Qt::Key_F3);
        // The point (20, 20) falls on the empty viewport, since there are no items.
        QTest::mouseDClick(form->ListView->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(calls.isEmpty());
        QTest::keyClick(form->ListView, Qt::Key_F2);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].name, QString());
        QCOMPARE(calls[0].keyword, QString("KORAL"));
        QCOMPARE(calls[0].timeout, 600);
        QVERIFY(calls[0].sql.isEmpty() && calls[0].targets.isEmpty());
        QCOMPARE(boxes.Seen(), 0);
        QVERIFY(!form->IniFile()->Shared()->Modified());
    }

    // A confirmed new task becomes the sixth row; it is selected and the list gets the focus. Its
    // section ID is an upper-case GUID without braces. The numbered keys count from zero in list
    // order, so the second command is SQL1 and the second database is catalog1.
    void newTaskSaved() {
        auto form = Open(FiveTasks);
        answer = [](EditCall& c) {
            c.name = Cz("Nová záloha");
            c.keyword = "KASTELAN";
            c.sql = QStringList{"BACKUP DATABASE x", "TO DISK='y'"};
            c.timeout = 90;
            c.targets = QStringList{"db1", "db2"};
            return true;
        };
        form->actNovy->trigger();
        QCOMPARE(form->ListView->topLevelItemCount(), 6);
        QCOMPARE(form->SelectedIndex(), 5);
        QCOMPARE(form->focusWidget(), form->ListView);
        QCOMPARE(Row(form->ListView, 5), (QStringList{Cz("Nová záloha"), Cz("Kastelán"), "BACKUP DATABASE x"}));
        const QString id = QString::fromStdString(form->Sections().back());
        QVERIFY2(
            QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(id).hasMatch(),
            qPrintable(id));
        znx::TPLVIniFile& ini = *form->IniFile();
        const std::string s = id.toStdString();
        QCOMPARE(QString::fromStdString(ini.ReadString(s, "Name", "")), Cz("Nová záloha"));
        QCOMPARE(ini.ReadString(s, "type", ""), std::string("KASTELAN"));
        QCOMPARE(ini.ReadString(s, "timeout", ""), std::string("90"));
        QCOMPARE(ini.ReadString(s, "SQL1", ""), std::string("TO DISK='y'"));
        QCOMPARE(ini.ReadString(s, "catalog1", ""), std::string("db2"));
        // Nothing reaches the disk before the end.
        QVERIFY(!ReadText(file).contains(id));
    }

    // With no answer the dialog cancels. The selection then moves to the last row, index 4, even
    // though row 1 was current, and nothing is marked modified.
    void newTaskCancelledSelectsLastRow() {
        auto form = Open(FiveTasks);
        form->ListView->setCurrentItem(form->ListView->topLevelItem(1));
        form->actNovy->trigger();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(form->ListView->topLevelItemCount(), 5);
        QCOMPARE(form->SelectedIndex(), 4);
        QVERIFY(!form->IniFile()->Shared()->Modified());
    }

    // The generator's output loses its braces and is upper-cased: "{3f2504e0-…}" becomes
    // "3F2504E0-…". With the default generator, two calls in a row give different IDs.
    void newTaskIdFromGenerator() {
        TFormNastPlan::SetGuidGenerator([] { return QString("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"); });
        QCOMPARE(TFormNastPlan::NewTaskId(), QString("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
        TFormNastPlan::SetGuidGenerator({});
        const QString a = TFormNastPlan::NewTaskId(), b = TFormNastPlan::NewTaskId();
        QVERIFY(a != b);
        QVERIFY(!a.contains('{') && !a.contains('}') && a == a.toUpper());
    }

    // An empty string from the generator counts as failure. An error box titled "Manažer činností"
    // appears, the dialog is never called, and no row or change is added.
    void guidFailureShowsErrorAndDoesNothing() {
        auto form = Open(FiveTasks);
        TFormNastPlan::SetGuidGenerator([] { return QString(); });
        ModalDriver boxes;
        boxes.ThenClick("OK");
        form->actNovy->trigger();
        // The box is modal and ModalDriver clicks OK on it, so the check waits until that is done.
        QTRY_VERIFY(boxes.AllDone());
        QCOMPARE(boxes.Texts(), QStringList{Cz("Chyba při vytváření GUID.")});
        QCOMPARE(boxes.Titles(), QStringList{Cz("Manažer činností")});
        QVERIFY(calls.isEmpty());
        QCOMPARE(form->ListView->topLevelItemCount(), 5);
        QVERIFY(!form->IniFile()->Shared()->Modified());
    }

    // Runs the edit once confirmed and once cancelled.
    void editThirdOfFive_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("saved") << true;
        QTest::newRow("cancelled") << false;
    }
    // The dialog's name comes from the row text renamed in memory just before, while keyword,
    // timeout, SQL lines and databases come from the T3 section. Selection stays on row 2 and the
    // list gets the focus back, even though its focus was cleared. Modified follows confirm.
    void editThirdOfFive() {
        QFETCH(bool, confirm);
        auto form = Open(FiveTasks);
        // The dialog starts with the list's text, not a new read of the file.
        form->ListView->topLevelItem(2)->setText(0, Cz("Třetí (přejmenovaná)"));
        form->ListView->setCurrentItem(form->ListView->topLevelItem(2));
        form->ListView->clearFocus();
        answer = [confirm](EditCall& c) {
            c.name = Cz("Třetí upravená");
            c.sql = QStringList{"SELECT 3"};
            c.targets = QStringList{"jen"};
            return confirm;
        };
        QTest::keyClick(form->ListView, Qt::Key_F4);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].name, Cz("Třetí (přejmenovaná)"));
        QCOMPARE(calls[0].keyword, QString("CS_ALL"));
        QCOMPARE(calls[0].timeout, 45);
        QCOMPARE(calls[0].sql, (QStringList{"DBCC SHRINKDATABASE(0)", "GO"}));
        QCOMPARE(calls[0].targets, (QStringList{Cz("Účetnictví"), "Sklad"}));
        QCOMPARE(form->SelectedIndex(), 2);
        QCOMPARE(form->LastIndex(), 2);
        QCOMPARE(form->focusWidget(), form->ListView);
        QCOMPARE(form->IniFile()->Shared()->Modified(), confirm);
        // Saving one SQL line and one database removes SQL1 and catalog1, so no leftovers from the
        // longer old lists remain.
        if (confirm) {
            QCOMPARE(Row(form->ListView, 2), (QStringList{Cz("Třetí upravená"), Cz("Hromadně CS"), "SELECT 3"}));
            znx::TPLVIniFile& ini = *form->IniFile();
            QCOMPARE(ini.ReadString("T3", "SQL1", ""), std::string());
            QCOMPARE(ini.ReadString("T3", "catalog0", ""), std::string("jen"));
            QCOMPARE(ini.ReadString("T3", "catalog1", ""), std::string());
        }
    }

    // Row A is edited by calling acOpravClick directly while the first row is selected by default.
    // Row B is edited by a double-click on its centre. A has no timeout, so it gets 600.
    void editDefaultsAndKeywordCase() {
        WriteText(file, "[A]\nName=a\ntype=paradox_r\n\n[B]\nName=b\n");
        auto form = Open(nullptr);
        form->acOpravClick();
        form->ListView->setCurrentItem(form->ListView->topLevelItem(1));
        QTest::mouseDClick(form->ListView->viewport(), Qt::LeftButton, {},
                           form->ListView->visualItemRect(form->ListView->topLevelItem(1)).center());
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].keyword, QString("PARADOX_R")); // upper case, a to z only
        QCOMPARE(calls[0].timeout, 600);
        QCOMPARE(calls[1].name, QString("b"));
        QCOMPARE(calls[1].keyword, QString("KORAL")); // no type
        QCOMPARE(form->SelectedIndex(), 1);
    }

    // An error thrown while the dialog is open appears in a box with a full stop added ("Dialog
    // selhal" becomes "Dialog selhal."). Afterwards row 3 is selected again and the list has the
    // focus.
    void errorInDialogIsShownAndSelectionRestored() {
        auto form = Open(FiveTasks);
        form->ListView->setCurrentItem(form->ListView->topLevelItem(3));
        answer = [](EditCall&) -> bool { throw znx::Error("Dialog selhal"); };
        ModalDriver boxes;
        boxes.ThenClick("OK");
        form->actOprav->trigger();
        QTRY_VERIFY(boxes.AllDone());
        QCOMPARE(boxes.Texts(), QStringList{"Dialog selhal."});
        QCOMPARE(form->SelectedIndex(), 3);
        QCOMPARE(form->focusWidget(), form->ListView);
    }

    // The selection keeps the deleted row's index unless the last row went, in which case it moves
    // up one; deleting the only row leaves -1. For example, deleting row 4 of 5 selects 3, and
    // deleting row 2 of 5 selects 2.
    void deleteSelectsNeighbour_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("selected");
        QTest::newRow("last of five") << 5 << 4 << 3;
        QTest::newRow("middle of five") << 5 << 2 << 2;
        QTest::newRow("first of five") << 5 << 0 << 0;
        QTest::newRow("second of two") << 2 << 1 << 0;
        QTest::newRow("first of two") << 2 << 0 << 0;
        QTest::newRow("only row") << 1 << 0 << -1;
    }
    // Sections T0 up to T(rows-1) are named n0 onwards. After Yes in the Confirm box, the section
    // is gone from the shared data and no remaining row carries its name. The list has the focus
    // only when a row is left.
    void deleteSelectsNeighbour() {
        QFETCH(int, rows);
        QFETCH(int, deleted);
        QFETCH(int, selected);
        QString text;
        // Both %1 take i, so section Ti gets the name ni.
        for (int i = 0; i < rows; ++i) text += QString("[T%1]\nName=n%1\n\n").arg(i);
        WriteText(file, text);
        auto form = Open(nullptr);
        form->ListView->setCurrentItem(form->ListView->topLevelItem(deleted));
        ModalDriver boxes;
        boxes.Then([](QWidget* box) {
            QCOMPARE(box->windowTitle(), QString("Confirm"));
            QVERIFY(ButtonWithText(box, "&No"));
            ButtonWithText(box, "&Yes")->click();
        });
        QTest::keyClick(form->ListView, Qt::Key_F3);
        QTRY_VERIFY(boxes.AllDone());
        QCOMPARE(boxes.Texts(), QStringList{Cz("Opravdu chcete smazat definici?")});
        QCOMPARE(form->ListView->topLevelItemCount(), rows - 1);
        QCOMPARE(form->SelectedIndex(), selected);
        QCOMPARE(form->IniFile()->Shared()->FindSection(QString("T%1").arg(deleted).toStdString()), nullptr);
        for (int i = 0; i < rows - 1; ++i)
            QVERIFY(form->ListView->topLevelItem(i)->text(0) != QString("n%1").arg(deleted));
        if (selected >= 0) QCOMPARE(form->focusWidget(), form->ListView);
    }

    // Covers the No button and the Esc key.
    void deleteAnsweredNoChangesNothing_data() {
        QTest::addColumn<int>("how"); // 0: No, 1: Esc
        QTest::newRow("No") << 0;
        QTest::newRow("Esc") << 1;
    }
    // No and Esc both keep all five rows, the selection on row 1, and the modified flag off.
    // Closing and destroying the window afterwards leaves the file's text as it was.
    void deleteAnsweredNoChangesNothing() {
        QFETCH(int, how);
        auto form = Open(FiveTasks);
        form->ListView->setCurrentItem(form->ListView->topLevelItem(1));
        ModalDriver boxes;
        if (how == 0)
            boxes.ThenClick("&No");
        else
            boxes.Then(PressKey(Qt::Key_Escape));
        form->actOdstran->trigger();
        QTRY_VERIFY(boxes.AllDone());
        QCOMPARE(form->ListView->topLevelItemCount(), 5);
        QCOMPARE(form->SelectedIndex(), 1);
        QVERIFY(!form->IniFile()->Shared()->Modified());
        const QString before = ReadText(file);
        form->close();
        form.reset();
        QCOMPARE(ReadText(file), before);
    }

    // Adds a task and deletes T1. Both changes stay in memory: the file's text and inode do not
    // change. Ctrl+K closes the window and only then writes, with CR LF line ends and a new inode.
    // Destroying the window afterwards writes nothing more.
    void fileWrittenOnceAtTheEnd() {
        auto form = Open(FiveTasks);
        const QString before = ReadText(file);
        const ino_t inode = InodeOf(file);
        answer = [](EditCall& c) {
            c.name = "Nová";
            c.sql = QStringList{"SELECT 6"};
            return true;
        };
        form->acNovyClick();
        form->ListView->setCurrentItem(form->ListView->topLevelItem(0));
        ModalDriver boxes;
        boxes.ThenClick("&Yes");
        form->acOdstranClick();
        QTRY_VERIFY(boxes.AllDone());
        // Every change so far lives in memory only.
        QCOMPARE(ReadText(file), before);
        QCOMPARE(InodeOf(file), inode);
        // Ctrl+K closes the window; that writes the file.
        QApplication::setActiveWindow(form.get());
        QTest::keyClick(form.get(), Qt::Key_K, Qt::ControlModifier);
        QVERIFY(!form->isVisible());
        const QString after = ReadText(file);
        QVERIFY(after.contains("Name=Nová\r\n"));
        QVERIFY(!after.contains("[T1]"));
        const ino_t written = InodeOf(file);
        QVERIFY(written != inode);
        form.reset();
        QCOMPARE(InodeOf(file), written); // not written a second time
        QCOMPARE(ReadText(file), after);
    }

    // Closing and destroying a window with no changes keeps the old inode, so nothing was written.
    void unchangedFileIsNotWritten() {
        auto form = Open(FiveTasks);
        const ino_t inode = InodeOf(file);
        form->close();
        form.reset();
        QCOMPARE(InodeOf(file), inode);
    }

    // Once the file is replaced by a folder, saving at close fails. Esc on the critical box keeps
    // the window open with its changes, and the box text names the path. Retry succeeds once the
    // folder is gone. The count stays 2 after destruction, so destroying the window shows no
    // further box.
    void saveFailureAtExit() {
        auto form = Open(FiveTasks);
        answer = [](EditCall& c) {
            c.name = "Uložit";
            return true;
        };
        form->acNovyClick();
        // A folder where the file should be: the save cannot replace it.
        QVERIFY(QFile::remove(file));
        // The folder takes the file's exact path, so the save cannot replace it.
        QVERIFY(QDir().mkdir(file));

        // Back to the window: it stays open with its changes.
        ModalDriver boxes;
        boxes.Then([](QWidget* box) {
            QCOMPARE(box->objectName(), QString("SaveFailureBox"));
            QCOMPARE(box->windowTitle(), Cz("Manažer činností"));
            QCOMPARE(qobject_cast<QMessageBox*>(box)->icon(), QMessageBox::Critical);
            QVERIFY(ButtonWithText(box, Cz("&Zkusit znovu")));
            QVERIFY(ButtonWithText(box, Cz("&Ukončit bez uložení")));
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QVERIFY(!form->close());
        QTRY_VERIFY(boxes.AllDone());
        QVERIFY2(boxes.Texts().value(0).contains(file), qPrintable(boxes.Texts().value(0)));
        QVERIFY(form->isVisible());
        QVERIFY(form->IniFile()->Shared()->Modified());

        // Retry after the obstacle is gone: saved, closed.
        boxes.Then([this](QWidget* box) {
            // Removes the folder inside the handler, before Retry is clicked, so the retry finds
            // the path free.
            QVERIFY(QDir().rmdir(file));
            ButtonWithText(box, Cz("&Zkusit znovu"))->click();
        });
        QVERIFY(form->close());
        QTRY_VERIFY(boxes.AllDone());
        QCOMPARE(boxes.Seen(), 2);
        QVERIFY(ReadText(file).contains("Name=Uložit"));
        form.reset();
        QCOMPARE(boxes.Seen(), 2);
    }

    // Choosing to end without saving lets close succeed. Nothing is written even after the path is
    // free again and the window is destroyed. The empty SharedIniFiles shows the shared content
    // was released with the window.
    void saveFailureEndWithoutSaving() {
        auto form = Open(FiveTasks);
        answer = [](EditCall& c) {
            c.name = "Zahodit";
            return true;
        };
        form->acNovyClick();
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkdir(file));
        ModalDriver boxes;
        boxes.ThenClick(Cz("&Ukončit bez uložení"));
        QVERIFY(form->close());
        QTRY_VERIFY(boxes.AllDone());
        // The obstacle goes; the editor still writes nothing, and the
        // dropped content leaves no shared object behind.
        QVERIFY(QDir().rmdir(file));
        form.reset();
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(boxes.Seen(), 1);
        QVERIFY(znx::SharedIniFiles().empty());
    }

    // The end of the session or a SIGTERM: saved without any question; a
    // failure asks nothing either and loses nothing of the file on disk.
    void saveWithoutQuestions() {
        // With the folder in the way, the first save shows no box and leaves the content modified.
        // The second save writes the file and clears the flag. Close then finds nothing to write,
        // so the inode stays the same.
        auto form = Open(FiveTasks);
        answer = [](EditCall& c) {
            c.name = "Bez otázek";
            return true;
        };
        form->acNovyClick();
        ModalDriver boxes;
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkdir(file));
        form->SaveWithoutQuestions(); // a folder in the way: reported on standard error
        QVERIFY(form->IniFile()->Shared()->Modified());
        QVERIFY(QDir().rmdir(file));
        form->SaveWithoutQuestions();
        QVERIFY(!form->IniFile()->Shared()->Modified());
        QVERIFY(ReadText(file).contains(Cz("Name=Bez otázek")));
        const ino_t written = InodeOf(file);
        form->close();
        form.reset();
        QCOMPARE(InodeOf(file), written); // nothing left to write at the end
        QCOMPARE(boxes.Seen(), 0);
        QVERIFY(znx::SharedIniFiles().empty());
    }

    // The file is made 0444 inside a 0755 folder and loaded with a non-root effective user, so it
    // reads as read-only even for root. A new task makes the content modified. At close, a Confirm
    // box mentioning "jen pro čtení" appears: No keeps the window open, Yes closes it. The file
    // text stays the same, and the shared content is released.
    void readOnlyFileWithChanges() {
        // Read-only for this process: as root, look at it as nobody while it loads.
        WriteText(file, Cz(FiveTasks));
        QCOMPARE(::chmod(file.toLocal8Bit().constData(), 0444), 0);
        QCOMPARE(::chmod(dir->path().toLocal8Bit().constData(), 0755), 0);
        const bool root = ::getuid() == 0;
        if (root) QVERIFY(::setresuid(65534, 65534, 0) == 0);
        auto form = std::make_unique<TFormNastPlan>(file);
        if (root) QVERIFY(::setresuid(0, 0, 0) == 0);
        form->show();
        QVERIFY(form->IniFile()->Shared()->ReadOnly());
        const QString before = ReadText(file);
        answer = [](EditCall& c) {
            c.name = "Nelze";
            return true;
        };
        form->acNovyClick();

        ModalDriver boxes;
        boxes.Then([](QWidget* box) {
            QCOMPARE(box->windowTitle(), QString("Confirm"));
            ButtonWithText(box, "&No")->click();
        });
        QVERIFY(!form->close());
        QTRY_VERIFY(boxes.AllDone());
        QVERIFY2(boxes.Texts().value(0).contains(Cz("jen pro čtení")), qPrintable(boxes.Texts().value(0)));
        QVERIFY(form->isVisible());
        boxes.ThenClick("&Yes");
        QVERIFY(form->close());
        QTRY_VERIFY(boxes.AllDone());
        form.reset();
        QCOMPARE(ReadText(file), before);
        QCOMPARE(boxes.Seen(), 2);
        QVERIFY(znx::SharedIniFiles().empty());
    }

    // The registry is sent to empty files in a temporary folder. The connection command then shows
    // no box, loads no catalogs, and creates no user registry file.
    void connectionCommandWithoutServerChangesNothing() {
        QTemporaryDir hives;
        ScopedEnv env;
        env.Set("ZNX_MACHINE_REG", Local(hives.path() + "/machine.reg"));
        env.Set("ZNX_USER_REG", Local(hives.path() + "/user.reg"));
        auto form = Open(FiveTasks);
        ModalDriver boxes;
        form->actPripojeni->trigger();
        // Waits briefly so that a box posted to the event loop would have been counted.
        QTest::qWait(50);
        QCOMPARE(boxes.Seen(), 0);
        QVERIFY(!noServer.Catalogs);
        QVERIFY(!noServer.ServerInstalled);
        QVERIFY(!QFileInfo::exists(hives.path() + "/user.reg"));
    }

    // The About box is modal and named FormAbout, and Esc closes it. No QDialog child remains
    // after trigger returns.
    void aboutCommandShowsTheBox() {
        auto form = Open(FiveTasks);
        ModalDriver boxes;
        boxes.Then([](QWidget* box) {
            QCOMPARE(box->objectName(), QString("FormAbout"));
            QCOMPARE(box->windowTitle(), Cz("O programu"));
            QTest::keyClick(box, Qt::Key_Escape);
        });
        form->actAbout->trigger();
        // No waiting is needed here, since the handler has already run before trigger returns.
        QVERIFY(boxes.AllDone());
        QCOMPARE(boxes.Seen(), 1);
        QVERIFY(form->findChildren<QDialog*>().isEmpty()); // freed at once
    }

    // Creates the help page if it is absent and notes that in made, so it can be removed
    // afterwards. The URL opener is replaced so it only records. Help must open the local page at
    // fragment kontext1. With the page gone, a box names Planora.html and the opener is not called
    // again. The page and the default opener are restored at the end.
    void helpOpensThePageAtTopicOne() {
        const QString page = TFormNastPlan::HelpFilePath();
        const bool made = !QFileInfo::exists(page);
        if (made) WriteText(page, "<html></html>");
        QList<QUrl> opened;
        SetUrlOpener([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        auto form = Open(FiveTasks);
        ModalDriver boxes;
        form->actHelp->trigger();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].toLocalFile(), page);
        QCOMPARE(opened[0].fragment(), QString("kontext1"));
        QCOMPARE(boxes.Seen(), 0);

        // No page beside the program: said so, nothing opened.
        if (made)
            QFile::remove(page);
        else
            QFile::rename(page, page + ".away");
        boxes.ThenClick("OK");
        form->actHelp->trigger();
        QTRY_VERIFY(boxes.AllDone());
        QVERIFY(boxes.Texts().value(0).contains("Planora.html"));
        QCOMPARE(opened.size(), 1);
        if (!made) QFile::rename(page + ".away", page);
        SetUrlOpener({});
    }
};

// QTEST_MAIN builds the application and runs each private slot. The moc include supplies the
// meta-object code that Q_OBJECT needs for a class defined in this .cpp.
QTEST_MAIN(TestNastPlan)
#include "tst_nastplan.moc"
