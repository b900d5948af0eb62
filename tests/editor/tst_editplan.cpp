// The task editor dialog, driven through ExecuteEditPlan and the names of
// its controls.

#include "editor/qt/Dialogs.h"
#include "editor/qt/EditPlan.h"
#include "editor/qt/PrednSQL.h"
#include "editor/qt/data.h"
#include "tests/editor/support/EditorTest.h"
#include "platform/error.h"
#include "platform/text.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace znx::editor;
using znx::editor::test::BoxSeen;
using znx::editor::test::ModalDriver;
using znx::editor::test::PressKey;
using znx::editor::test::TypeText;

namespace {

// Exercises the task editor dialog TFormEditPlan end to end. Most tests open it through
// ExecuteEditPlan with a TaskValues set, and a ModalDriver runs a body on the modal dialog once it
// shows: the body reads controls by name, types or clicks, and closes the dialog with OK
// (Button1), Storno (Button2), Escape or the close box. Before the click that opens a further box
// (message, confirmation, template list, folder dialog, or the task dialog again), the body queues
// the expected box on the same driver. Values seen inside a body go into shared_ptr captures, and
// after the run MODAL_CHECK verifies the driver before the written-back values are compared. init
// resets the shared TMainData and the folder-picker hook before each test.
QString U(const char* Text) { return QString::fromUtf8(Text); }

// Object name the driver waits for; every Expect for the task dialog uses it, including the second
// pass queued after a refusal or a nested box.
const QString FormName = QStringLiteral("FormEditPlan");

// The five values of one call.
struct TaskValues {
    QString Name;
    QString Keyword;
    // One entry per line of the command text; an empty QString is an empty line, as in the middle
    // of Sample.
    QStringList Sql;
    int Timeout = 0;
    // Target list entries in order, database names and folder paths mixed; the add tests show that
    // duplicates are kept.
    QStringList Targets;

    // Field-by-field equality so QCOMPARE can compare whole TaskValues; list order matters, since
    // QStringList compares element by element.
    bool operator==(const TaskValues& Other) const {
        return Name == Other.Name && Keyword == Other.Keyword && Sql == Other.Sql && Timeout == Other.Timeout &&
               Targets == Other.Targets;
    }
};

// QCOMPARE finds this through argument lookup, because it sits in the same namespace as
// TaskValues, and prints both sides on failure. Lists are joined with '/', so Sample's SQL prints
// as 'backup database Koral1//to disk ...', where the double slash marks the empty line.
char* toString(const TaskValues& V) {
    return QTest::toString(QStringLiteral("{%1 | %2 | [%3] | %4 | [%5]}")
                               .arg(V.Name, V.Keyword, V.Sql.join(QStringLiteral("/")))
                               .arg(V.Timeout)
                               .arg(V.Targets.join(QStringLiteral("/"))));
}

// Reference values for most tests: a non-ASCII name, keyword KASTELAN (choice 1), three command
// lines with an empty middle one, timeout 120, and two targets that both appear among the catalogs
// set up by init. Tests compare against a fresh call, so they can change V freely.
TaskValues Sample() {
    return {U("Záloha"),
            QStringLiteral("KASTELAN"),
            {U("backup database Koral1"), QString(), U("to disk = 'D:\\zaloha.bak' with init")},
            120,
            {QStringLiteral("Koral1"), QStringLiteral("Koral2")}};
}

// Opens the dialog with the values, runs Body on it, returns the result.
// Body may add the steps for the boxes it opens.
bool Run(ModalDriver& Boxes, TaskValues& Values, std::function<void(TFormEditPlan*)> Body) {
    // Must be registered before ExecuteEditPlan, which does not return until the dialog closes;
    // the driver runs Body once a dialog named FormName appears.
    Boxes.Expect<TFormEditPlan>(FormName, std::move(Body));
    // The fields are passed one by one, and the tests then read the results from Values itself.
    // The result is true after OK and false after Storno, Escape or closing the window.
    return ExecuteEditPlan(Values.Name, Values.Keyword, Values.Sql, Values.Timeout, Values.Targets);
}

// Reads the item texts top to bottom, so it gives the targets as the dialog currently holds them,
// whether or not the list is visible.
QStringList Entries(QListWidget* List) {
    QStringList Result;
    for (int Row = 0; Row < List->count(); ++Row) Result.append(List->item(Row)->text());
    return Result;
}

// Which of the target list and the picking boxes are shown.
QString Shown(TFormEditPlan* Form) {
    // Adds one word per visible control in the fixed order list, label, CS, PX. A KORAL dialog
    // gives 'list label CS', CS_ALL gives the empty string. This relies on isVisible, so it means
    // something only while the form is shown, as inside Run bodies.
    QStringList Parts;
    if (Form->ListBoxCatalog->isVisible()) Parts << QStringLiteral("list");
    if (Form->Label3->isVisible()) Parts << QStringLiteral("label");
    if (Form->GroupBoxCS->isVisible()) Parts << QStringLiteral("CS");
    if (Form->GroupBoxPX->isVisible()) Parts << QStringLiteral("PX");
    return Parts.join(QLatin1Char(' '));
}

// Focus first so the keys go to this edit; select all plus Delete empties it, then the text is
// typed as key events. The validator therefore filters each keystroke, which setText would skip,
// as timeoutFieldRefusesNonNumbers shows.
void Replace(QLineEdit* Edit, const QString& Text) {
    Edit->setFocus();
    Edit->selectAll();
    PressKey(Edit, Qt::Key_Delete);
    TypeText(Edit, Text);
}

} // namespace

// One TMainData lives as long as the test object; init rewrites its fields before every test row,
// so changes such as those in databaseBoxFollowsTheDataModule do not carry over.
class TestEditPlan : public QObject {
    Q_OBJECT

    TMainData Data;

private slots:
    // Runs before every test and data row. It marks the server as installed and sets the catalogs
    // master, Koral1 and Koral2, which the dialog offers in ComboCatalog in that order.
    // SetMainData points the editor at this object.
    void init() {
        Data.ServerInstalled = true;
        Data.Catalogs = std::make_unique<znx::TStrings>(
            FromQList(QStringList{QStringLiteral("master"), QStringLiteral("Koral1"), QStringLiteral("Koral2")}));
        SetMainData(&Data);
        SetSelectDirectoryFunction({});
    }
    // Clears the hook again, since some tests install lambdas that capture state local to the
    // test.
    void cleanup() { SetSelectDirectoryFunction({}); }

    // Checks the fixed window, the geometry and captions of each named control, the label texts,
    // the program choices and that no push button is a default one.
    void formLayout() {
        TFormEditPlan Form;
        QCOMPARE(Form.windowTitle(), U("Plánovaná činnost"));
        QCOMPARE(Form.size(), QSize(512, 440));
        // Equal minimum and maximum sizes make the window fixed-size; the title-bar hints below
        // remove minimize and maximize.
        QCOMPARE(Form.minimumSize(), Form.maximumSize());
        QVERIFY(!(Form.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(Form.windowFlags() & Qt::WindowMaximizeButtonHint));
        struct Place {
            const char* Name;
            QRect Rect;
            const char* Text;
        };
        // Geometries are in parent coordinates. ComboCatalog and EditData, whose parents are
        // checked below, lie inside the two group boxes. GroupBoxCS and GroupBoxPX share one
        // rectangle, so only one of them can be meaningfully shown at a time.
        const Place Places[] = {
            {"EditNazev", {16, 24, 481, 21}, nullptr},        {"Button5", {360, 54, 137, 17}, "Přednastavené příkazy"},
            {"MemoSQL", {16, 72, 481, 169}, nullptr},         {"ComboProgram", {72, 248, 425, 21}, nullptr},
            {"ListBoxCatalog", {16, 288, 305, 113}, nullptr}, {"GroupBoxCS", {328, 288, 177, 97}, "Seznam databází"},
            {"ComboCatalog", {16, 20, 145, 21}, nullptr},     {"Button3", {16, 48, 65, 25}, "Přidat"},
            {"Button4", {96, 48, 65, 25}, "Ubrat"},           {"GroupBoxPX", {328, 288, 177, 97}, "Složka s daty"},
            {"EditData", {8, 20, 137, 21}, nullptr},          {"SpeedButton1", {144, 20, 23, 22}, "..."},
            {"Button6", {16, 56, 65, 25}, "Přidat"},          {"Button7", {96, 56, 65, 25}, "Ubrat"},
            {"TimeoutEdit", {72, 408, 81, 21}, nullptr},      {"Button1", {336, 400, 75, 25}, "OK"},
            {"Button2", {424, 400, 75, 25}, "Storno"},
        };
        for (const Place& P : Places) {
            auto* W = Form.findChild<QWidget*>(QString::fromLatin1(P.Name));
            QVERIFY2(W, P.Name);
            QCOMPARE(W->geometry(), P.Rect);
            // A caption is a button's text or a group box's title; any other widget type would
            // compare an empty string.
            if (P.Text) {
                QString Text;
                if (auto* B = qobject_cast<QAbstractButton*>(W))
                    Text = B->text();
                else if (auto* G = qobject_cast<QGroupBox*>(W))
                    Text = G->title();
                QCOMPARE(Text, U(P.Text));
            }
        }
        const std::pair<const char*, const char*> Labels[] = {
            {"Label1", "Název plánované činnosti"},
            {"Label2", "SQL příkaz"},
            {"Label5", "Program,"},
            {"Label3", "Databáze nebo složka s daty, pro které se příkaz provede"},
            {"Label4", "Timeout"}};
        for (const auto& [Name, Text] : Labels) {
            auto* L = Form.findChild<QLabel*>(QString::fromLatin1(Name));
            QVERIFY2(L, Name);
            QCOMPARE(L->text(), U(Text));
        }
        // Only Label3 and Label4 have their positions pinned; the other labels are checked for
        // text alone.
        QCOMPARE(Form.findChild<QLabel*>(QStringLiteral("Label3"))->pos(), QPoint(16, 272));
        QCOMPARE(Form.findChild<QLabel*>(QStringLiteral("Label4"))->pos(), QPoint(16, 416));
        QCOMPARE(Form.ComboCatalog->parentWidget(), Form.GroupBoxCS);
        QCOMPARE(Form.EditData->parentWidget(), Form.GroupBoxPX);
        QCOMPARE(Form.SpeedButton1->toolTip(), U("Výběr složky s daty"));
        // The five choices are in index order 0 to 4, which kindChoiceAndRule maps to KORAL,
        // KASTELAN, PARADOX, PARADOX_R and CS_ALL.
        QCOMPARE(Form.ComboProgram->count(), 5);
        QCOMPARE(Form.ComboProgram->itemText(0), U("Koral/Korálek CS, Kuryr"));
        QCOMPARE(Form.ComboProgram->itemText(1), U("Kastelán CS"));
        QCOMPARE(Form.ComboProgram->itemText(2), U("Složka s daty (např. Korálíček PX, SHARED CS)"));
        QCOMPARE(Form.ComboProgram->itemText(3), U("Složka s daty včetně podsložek (např. Korálíček PX, SHARED CS)"));
        QCOMPARE(Form.ComboProgram->itemText(4), U("Hromadně Koral/Korálek CS, Kastelán, Kuryr"));
        QVERIFY(!Form.ComboProgram->isEditable());
        // The catalog box is editable because a typed name may pick an entry, as pridatDatabase
        // checks.
        QVERIFY(Form.ComboCatalog->isEditable());
        QCOMPARE(Form.ListBoxCatalog->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(Form.TimeoutEdit->alignment() & Qt::AlignRight);
        // No button is default or auto-default, which is why Enter confirms nothing in
        // enterDoesNotConfirm.
        for (QPushButton* B : Form.findChildren<QPushButton*>())
            QVERIFY2(!B->isDefault() && !B->autoDefault(), qPrintable(B->objectName()));
    }

    // Checks the highlighting setup of the command editor: keyword set 1 must hold each listed
    // word, tabs span two columns, the style 0 font is a 10-point fixed-pitch one, and styles 1,
    // 4, 5, 7 and 10 have the given font or colour.
    void memoSettings() {
        TFormEditPlan Form;
        QsciScintilla* Memo = Form.MemoSQL;
        QVERIFY(Memo->lexer());
        // keywords(1) is one space-separated string, so it is split; a substring search would also
        // accept a word that is only part of a longer keyword.
        const QString Keywords = QString::fromLatin1(Memo->lexer()->keywords(1));
        for (const char* Word : {"backup", "database", "dbcc", "declare", "cursor", "fetch", "deallocate", "disk",
                                 "init", "exec", "execute", "select"})
            QVERIFY2(Keywords.split(QLatin1Char(' ')).contains(QString::fromLatin1(Word)), Word);
        QCOMPARE(Memo->tabWidth(), 2);
        const QFont Font = Memo->lexer()->font(0);
        QCOMPARE(Font.pointSize(), 10);
        QVERIFY(QFontInfo(Font).fixedPitch());
        QVERIFY(Memo->lexer()->font(5).bold());   // reserved words
        QVERIFY(Memo->lexer()->font(1).italic()); // comments
        QCOMPARE(Memo->lexer()->color(1), QColor(0x80, 0x80, 0x00));
        QCOMPARE(Memo->lexer()->color(4), QColor(0x00, 0x00, 0x80));
        QCOMPARE(Memo->lexer()->color(7), QColor(0x80, 0x00, 0x80));
        QCOMPARE(Memo->lexer()->color(10), QColor(0x00, 0x00, 0xff));
    }

    // The values go in, are shown, and come back out as edited.
    void valuesInAndOut() {
        TaskValues V = Sample();
        auto SeenIn = std::make_shared<TaskValues>();
        // Focus is read first, before any Replace moves it, to check that the dialog opens with
        // the name field focused.
        auto FocusOnName = std::make_shared<bool>(false);
        ModalDriver Boxes;
        const bool Ok = Run(Boxes, V, [SeenIn, FocusOnName](TFormEditPlan* Form) {
            *FocusOnName = QApplication::focusWidget() == Form->EditNazev;
            SeenIn->Name = Form->EditNazev->text();
            // The keyword is rebuilt from the combo index through KindKeywords, so Sample's
            // KASTELAN must show as index 1 for SeenIn to match.
            SeenIn->Keyword = KindKeywords().value(Form->ComboProgram->currentIndex());
            SeenIn->Sql = Form->SqlLines();
            SeenIn->Timeout = Form->TimeoutEdit->text().toInt();
            SeenIn->Targets = Entries(Form->ListBoxCatalog);

            // The trailing blank survives to the result; the dialog does not trim the name.
            Replace(Form->EditNazev, U("Komprimace Kuryr "));
            Form->MemoSQL->setFocus();
            Form->MemoSQL->selectAll();
            // Typed as key events: the two Returns make an empty middle line, so SqlLines yields
            // three lines with an empty second one.
            PressKey(Form->MemoSQL, Qt::Key_Delete);
            TypeText(Form->MemoSQL, U("dbcc shrinkdatabase (Kuryr, 10)"));
            PressKey(Form->MemoSQL, Qt::Key_Return);
            PressKey(Form->MemoSQL, Qt::Key_Return);
            TypeText(Form->MemoSQL, U("-- čištění"));
            Form->ComboProgram->setCurrentIndex(0);
            // Index 2 of the catalogs from init is Koral2; Button3 appends it although Koral2 is
            // already listed, giving the duplicate in Expected.
            Form->ComboCatalog->setCurrentIndex(2);
            Form->Button3->click();
            Replace(Form->TimeoutEdit, QStringLiteral("3600"));
            Form->Button1->click();
        });
        MODAL_CHECK(Boxes);
        QVERIFY(Ok);
        QVERIFY(*FocusOnName);
        QCOMPARE(*SeenIn, Sample());
        // KORAL comes from choice 0, the timeout from the typed 3600, and the targets are the two
        // originals plus the appended Koral2.
        const TaskValues Expected{U("Komprimace Kuryr "),
                                  QStringLiteral("KORAL"),
                                  {U("dbcc shrinkdatabase (Kuryr, 10)"), QString(), U("-- čištění")},
                                  3600,
                                  {QStringLiteral("Koral1"), QStringLiteral("Koral2"), QStringLiteral("Koral2")}};
        QCOMPARE(V, Expected);
    }

    // The keyword selects its choice exactly; the choice gives its keyword
    // back; the kind rule shows the matching controls.
    void kindChoiceAndRule_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("KORAL") << "KORAL" << 0 << "KORAL"
                               << "list label CS";
        QTest::newRow("KASTELAN") << "KASTELAN" << 1 << "KASTELAN"
                                  << "list label CS";
        QTest::newRow("PARADOX") << "PARADOX" << 2 << "PARADOX"
                                 << "list label PX";
        QTest::newRow("PARADOX_R") << "PARADOX_R" << 3 << "PARADOX_R"
                                   << "list label PX";
        // CS_ALL hides the list, its label and both picking boxes.
        QTest::newRow("CS_ALL") << "CS_ALL" << 4 << "CS_ALL"
                                << "";
        // Unknown, empty and lower-case keywords all fall back to choice 0 and come back as KORAL,
        // so the match is exact and case-sensitive.
        QTest::newRow("unknown") << "ZALOHA" << 0 << "KORAL"
                                 << "list label CS";
        QTest::newRow("empty") << "" << 0 << "KORAL"
                               << "list label CS";
        QTest::newRow("lower case") << "paradox" << 0 << "KORAL"
                                    << "list label CS";
    }
    void kindChoiceAndRule() {
        QFETCH(QString, keyword);
        QFETCH(int, choice);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        TaskValues V = Sample();
        V.Keyword = keyword;
        auto SeenChoice = std::make_shared<int>(-1);
        auto SeenShown = std::make_shared<QString>();
        ModalDriver Boxes;
        QVERIFY(Run(Boxes, V, [SeenChoice, SeenShown](TFormEditPlan* Form) {
            *SeenChoice = Form->ComboProgram->currentIndex();
            *SeenShown = Shown(Form);
            Form->Button1->click();
        }));
        MODAL_CHECK(Boxes);
        QCOMPARE(*SeenChoice, choice);
        QCOMPARE(*SeenShown, shown);
        // Only the keyword may differ from Sample; the targets come back even when the kind hides
        // the list.
        TaskValues Expected = Sample();
        Expected.Keyword = stored;
        QCOMPARE(V, Expected); // hidden targets included
    }

    void cancelLeavesEverythingUntouched_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Storno") << QStringLiteral("storno");
        QTest::newRow("Esc") << QStringLiteral("esc");
        QTest::newRow("Esc in the command text") << QStringLiteral("esc-memo");
        QTest::newRow("close box") << QStringLiteral("close");
    }
    void cancelLeavesEverythingUntouched() {
        QFETCH(QString, how);
        TaskValues V = Sample();
        ModalDriver Boxes;
        // Every field is changed first, the target list emptied, so equality with Sample proves
        // nothing is written back without OK.
        const bool Ok = Run(Boxes, V, [how](TFormEditPlan* Form) {
            Replace(Form->EditNazev, QStringLiteral("changed"));
            Form->SetSqlLines({QStringLiteral("select 1")});
            Form->ComboProgram->setCurrentIndex(4);
            Form->ListBoxCatalog->clear();
            Replace(Form->TimeoutEdit, QStringLiteral("5"));
            if (how == QLatin1String("storno"))
                Form->Button2->click();
            else if (how == QLatin1String("esc"))
                PressKey(Form->TimeoutEdit, Qt::Key_Escape);
            else if (how == QLatin1String("esc-memo")) {
                Form->MemoSQL->setFocus();
                // Escape while the command editor has focus must also cancel rather than stay in
                // the editor.
                QTest::keyClick(Form->MemoSQL, Qt::Key_Escape);
            } else
                Form->close();
        });
        MODAL_CHECK(Boxes);
        QVERIFY(!Ok);
        QCOMPARE(V, Sample());
    }

    // Enter does not press OK, in the name field nor anywhere else.
    void enterDoesNotConfirm() {
        TaskValues V = Sample();
        auto StillOpen = std::make_shared<bool>(false);
        ModalDriver Boxes;
        const bool Ok = Run(Boxes, V, [StillOpen](TFormEditPlan* Form) {
            QTest::keyClick(Form->EditNazev, Qt::Key_Return);
            QTest::keyClick(Form->TimeoutEdit, Qt::Key_Enter);
            QTest::keyClick(Form->ComboProgram, Qt::Key_Return);
            // Enter is also sent to the form itself, outside any field.
            QTest::keyClick(Form, Qt::Key_Return);
            // The check is deferred 50 ms so the event loop has handled anything the key presses
            // caused before visibility is read; Storno then closes the dialog, so the result is
            // false.
            QTimer::singleShot(50, Form, [Form, StillOpen] {
                *StillOpen = Form->isVisible();
                Form->Button2->click();
            });
        });
        MODAL_CHECK(Boxes);
        QVERIFY(*StillOpen);
        QVERIFY(!Ok);
    }

    void csAllKeepsAndReturnsTargets() {
        TaskValues V = Sample();
        V.Keyword = QStringLiteral("CS_ALL");
        // Starts as '?' so an empty result shows that Shown ran and found nothing visible.
        auto SeenShown = std::make_shared<QString>(QStringLiteral("?"));
        ModalDriver Boxes;
        QVERIFY(Run(Boxes, V, [SeenShown](TFormEditPlan* Form) {
            *SeenShown = Shown(Form);
            Form->Button1->click();
        }));
        MODAL_CHECK(Boxes);
        QCOMPARE(*SeenShown, QString());
        QCOMPARE(V.Keyword, QStringLiteral("CS_ALL"));
        QCOMPARE(V.Targets, Sample().Targets);
    }

    // Changing the kind changes only what is shown: entries stay, whatever kind
    // they were added under.
    void switchingKindsKeepsEntries() {
        TaskValues V = Sample();
        V.Keyword = QStringLiteral("KORAL");
        auto Steps = std::make_shared<QStringList>();
        ModalDriver Boxes;
        QVERIFY(Run(Boxes, V, [Steps](TFormEditPlan* Form) {
            // Choice 2 is PARADOX: the folder box replaces the database box while the list keeps
            // Koral1 and Koral2.
            Form->ComboProgram->setCurrentIndex(2);
            *Steps << Shown(Form) + QLatin1Char(':') + Entries(Form->ListBoxCatalog).join(QLatin1Char(','));
            Replace(Form->EditData, QStringLiteral("/srv/data/PX"));
            // Button6 appends the typed folder path to the same list that holds the database
            // names.
            Form->Button6->click();
            // Choice 4, CS_ALL, hides everything but keeps all three entries.
            Form->ComboProgram->setCurrentIndex(4);
            *Steps << Shown(Form) + QLatin1Char(':') + Entries(Form->ListBoxCatalog).join(QLatin1Char(','));
            Form->ComboProgram->setCurrentIndex(3);
            *Steps << Shown(Form) + QLatin1Char(':') + Entries(Form->ListBoxCatalog).join(QLatin1Char(','));
            // Choice 1 is KASTELAN, which is why that keyword is written back.
            Form->ComboProgram->setCurrentIndex(1);
            *Steps << Shown(Form) + QLatin1Char(':') + Entries(Form->ListBoxCatalog).join(QLatin1Char(','));
            Form->Button1->click();
        }));
        MODAL_CHECK(Boxes);
        QCOMPARE(*Steps, (QStringList{QStringLiteral("list label PX:Koral1,Koral2"),
                                      QStringLiteral(":Koral1,Koral2,/srv/data/PX"),
                                      QStringLiteral("list label PX:Koral1,Koral2,/srv/data/PX"),
                                      QStringLiteral("list label CS:Koral1,Koral2,/srv/data/PX")}));
        QCOMPARE(V.Keyword, QStringLiteral("KASTELAN"));
        QCOMPARE(V.Targets,
                 (QStringList{QStringLiteral("Koral1"), QStringLiteral("Koral2"), QStringLiteral("/srv/data/PX")}));
    }

    // The close check on OK: a name and a command text with a character of
    // code 32 or above are needed; a refusal shows the plain message and keeps
    // the dialog open with its contents.
    void closeCheck_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<bool>("passes");
        // The name only has to be non-empty; blanks count as content.
        QTest::newRow("blank name passes") << "   " << QStringList{"select 1"} << true;
        QTest::newRow("empty name fails") << "" << QStringList{"select 1"} << false;
        QTest::newRow("no command text fails") << "x" << QStringList{} << false;
        QTest::newRow("empty lines only fail") << "x" << QStringList{"", "", ""} << false;
        // Tab, code 1 and code 31 are all below 32, so these lines count as empty.
        QTest::newRow("control characters only fail") << "x" << QStringList{"\t", "\x01\x1f"} << false;
        // A blank is code 32, so a line of blanks passes.
        QTest::newRow("blanks only pass") << "x" << QStringList{"   "} << true;
        QTest::newRow("letters above ASCII pass") << "x" << QStringList{U("č")} << true;
    }
    void closeCheck() {
        QFETCH(QString, name);
        QFETCH(QStringList, sql);
        QFETCH(bool, passes);
        TaskValues V = Sample();
        V.Name = name;
        V.Sql = sql;
        auto Message = std::make_shared<BoxSeen>();
        auto AfterRefusal = std::make_shared<QString>();
        ModalDriver Boxes;
        const bool Ok = Run(Boxes, V, [&Boxes, Message, AfterRefusal, passes](TFormEditPlan* Form) {
            if (!passes) {
                // Queued before OK is clicked, since the refusal message opens while the click
                // runs; the driver answers it with OK.
                Boxes.Answer(QString::fromLatin1(PlainMessageBoxName), QStringLiteral("OK"), Message);
                // After the message: still open, contents kept; then cancel.
                Boxes.Expect<TFormEditPlan>(FormName, [AfterRefusal](TFormEditPlan* Again) {
                    *AfterRefusal =
                        Again->EditNazev->text() + QLatin1Char('|') + Again->SqlLines().join(QLatin1Char('/'));
                    Again->Button2->click();
                });
            }
            // For a passing row this closes the dialog; for a failing one it shows the message and
            // the dialog carries on with the pass queued above.
            Form->Button1->click();
        });
        MODAL_CHECK(Boxes);
        QCOMPARE(Ok, passes);
        if (passes) {
            QCOMPARE(V.Name, name);
            QCOMPARE(V.Sql, sql);
            QVERIFY(!Message->Opened);
        } else {
            QVERIFY(Message->Opened);
            QCOMPARE(Message->Text, U("Nemáte vyplněny všechny údaje"));
            // The refusal box uses the application title and no icon.
            QCOMPARE(Message->Title, ApplicationTitle());
            QCOMPARE(Message->Icon, QMessageBox::NoIcon);
            QCOMPARE(*AfterRefusal, name + QLatin1Char('|') + sql.join(QLatin1Char('/')));
            QCOMPARE(V.Name, name); // cancelled afterwards: untouched
        }
    }

    void stripControlChars() {
        // Every character below code 32 is removed, CR, LF, tab and code 1 included, and the blank
        // kept: 'a\r\nb\tc\x01 d' becomes 'abc d'.
        QCOMPARE(StripControlChars(QStringLiteral("a\r\nb\tc\x01 d")), QStringLiteral("abc d"));
        // Boundary check: 0x1f goes, 0x20 stays, and 0x7f stays, so only codes below 32 are
        // stripped; non-ASCII letters stay too.
        QCOMPARE(StripControlChars(U("\x1f\x20č\x7f")), U(" č\x7f"));
        // Text made only of line breaks strips to empty, which is why empty lines fail the close
        // check.
        QCOMPARE(StripControlChars(QStringLiteral("\r\n\r\n")), QString());
    }

    void timeoutField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        // An empty field reads as 0 rather than being refused.
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("number") << "600" << 600;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("negative") << "-30" << -30;
        QTest::newRow("largest") << "2147483647" << 2147483647;
        // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit in an int
        // literal before negation.
        QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1);
        // A lone minus sign is accepted while typing and reads as 0.
        QTest::newRow("sign only") << "-" << 0;
    }
    void timeoutField() {
        QFETCH(QString, text);
        QFETCH(int, value);
        TaskValues V = Sample();
        ModalDriver Boxes;
        QVERIFY(Run(Boxes, V, [text](TFormEditPlan* Form) {
            Replace(Form->TimeoutEdit, text);
            Form->Button1->click();
        }));
        MODAL_CHECK(Boxes);
        QCOMPARE(V.Timeout, value);
    }

    // Typing is limited to a 32-bit integer: letters and too many digits are refused.
    void timeoutFieldRefusesNonNumbers() {
        TFormEditPlan Form;
        Form.show();
        // The letter is refused keystroke by keystroke, so the remaining digits stay: 12a3 gives
        // 123.
        Replace(Form.TimeoutEdit, QStringLiteral("12a3"));
        QCOMPARE(Form.TimeoutEdit->text(), QStringLiteral("123"));
        // Eleven nines are typed. Nine fit below 2147483647, but ten would exceed it, so the tenth
        // and eleventh are refused, leaving 999999999.
        Replace(Form.TimeoutEdit, QStringLiteral("99999999999"));
        QCOMPARE(Form.TimeoutValue(), 999999999);
        Form.TimeoutEdit->setText(QStringLiteral("abc")); // not typed: still reads as 0
        QCOMPARE(Form.TimeoutValue(), 0);
    }

    void ubratAsksEvenWithNothingSelected_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("left");
        const QStringList All{QStringLiteral("Koral1"), QStringLiteral("Koral2")};
        // Remove asks for confirmation even when no row is current; with none selected the list
        // stays full whatever the answer.
        QTest::newRow("none selected, Yes") << "Button4" << -1 << "&Yes" << All;
        QTest::newRow("none selected, No") << "Button4" << -1 << "&No" << All;
        QTest::newRow("selected, No") << "Button4" << 0 << "&No" << All;
        QTest::newRow("selected, Yes") << "Button4" << 0 << "&Yes" << QStringList{QStringLiteral("Koral2")};
        // Button7 in the folder box removes current row 1 from the same list, leaving Koral1.
        QTest::newRow("folder box, Yes") << "Button7" << 1 << "&Yes" << QStringList{QStringLiteral("Koral1")};
        QTest::newRow("folder box, none selected") << "Button7" << -1 << "&Yes" << All;
    }
    void ubratAsksEvenWithNothingSelected() {
        QFETCH(QString, button);
        QFETCH(int, selected);
        QFETCH(QString, answer);
        QFETCH(QStringList, left);
        TaskValues V = Sample();
        // The kind is chosen so the pressed button's group box is the one shown: PARADOX for
        // Button7, KORAL otherwise.
        V.Keyword = button == QLatin1String("Button7") ? QStringLiteral("PARADOX") : QStringLiteral("KORAL");
        auto Question = std::make_shared<BoxSeen>();
        ModalDriver Boxes;
        QVERIFY(Run(Boxes, V, [=, &Boxes](TFormEditPlan* Form) {
            // With -1 no row is current; with 0 or 1 that row becomes current and, in single
            // selection, selected.
            Form->ListBoxCatalog->clearSelection();
            Form->ListBoxCatalog->setCurrentRow(selected);
            // Both are queued before the click: the confirmation, answered by the row's button
            // text, then a second pass on the still-open dialog that presses OK.
            Boxes.Answer(QString::fromLatin1(ConfirmBoxName), answer, Question);
            Boxes.Expect<TFormEditPlan>(FormName, [](TFormEditPlan* Again) { Again->Button1->click(); });
            auto* Button = Form->findChild<QPushButton*>(button);
            // A missing button is reported through the driver and the dialog rejected, so the test
            // fails rather than hanging on an open dialog.
            if (!Button) {
                Boxes.Fault("no button " + button);
                Form->reject();
                return;
            }
            Button->click();
        }));
        MODAL_CHECK(Boxes);
        QVERIFY(Question->Opened);
        QCOMPARE(Question->Text, U("Opravdu chcete smazat definici?"));
        QCOMPARE(Question->Title, QStringLiteral("Confirm"));
        QCOMPARE(V.Targets, left);
    }

    void pridatDatabase() {
        TaskValues V = Sample();
        V.Targets.clear();
        auto FirstSelected = std::make_shared<QString>();
        ModalDriver Boxes;
        QVERIFY(Run(Boxes, V, [FirstSelected](TFormEditPlan* Form) {
            *FirstSelected = Form->ComboCatalog->currentText();
            Form->Button3->click(); // master, chosen at start
            Form->ComboCatalog->setCurrentIndex(2);
            Form->Button3->click(); // Koral2
            Form->Button3->click(); // again: appended again
            Form->ComboCatalog->setEditText(QStringLiteral("Neznama"));
            Form->Button3->click(); // typed, names no entry: nothing
            Form->ComboCatalog->setEditText(QStringLiteral("Koral1"));
            Form->Button3->click(); // typed, names an entry: that entry
            Form->ComboCatalog->setEditText(QString());
            Form->Button3->click(); // nothing chosen: nothing
            Form->Button1->click();
        }));
        MODAL_CHECK(Boxes);
        QCOMPARE(*FirstSelected, QStringLiteral("master"));
        // Result of the clicks in order: master, Koral2 twice, then the typed Koral1; the unknown
        // and the empty text add nothing.
        QCOMPARE(V.Targets, (QStringList{QStringLiteral("master"), QStringLiteral("Koral2"), QStringLiteral("Koral2"),
                                         QStringLiteral("Koral1")}));
    }

    void databaseBoxFollowsTheDataModule_data() {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QStringList>("catalogs");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("installed") << true << QStringList{"a", "b"} << QStringList{"a", "b"};
        QTest::newRow("installed, no databases") << true << QStringList{} << QStringList{};
        QTest::newRow("not installed") << false << QStringList{"a"} << QStringList{};
    }
    void databaseBoxFollowsTheDataModule() {
        QFETCH(bool, installed);
        QFETCH(QStringList, catalogs);
        QFETCH(QStringList, offered);
        // Set before the form is built, because the database box is filled at construction, as the
        // checks below rely on.
        Data.ServerInstalled = installed;
        *Data.Catalogs = FromQList(catalogs);
        TFormEditPlan Form;
        QStringList Items;
        for (int I = 0; I < Form.ComboCatalog->count(); ++I) Items << Form.ComboCatalog->itemText(I);
        QCOMPARE(Items, offered);
        // Index 0 when something is offered, -1 for an empty box.
        QCOMPARE(Form.ComboCatalog->currentIndex(), offered.isEmpty() ? -1 : 0);
        // On an empty box Button3 adds nothing; mid(0, 1) is the first offered catalog or an empty
        // list.
        Form.Button3->click();
        QCOMPARE(Entries(Form.ListBoxCatalog), offered.mid(0, 1));
        // No list at all (no server product found) is an empty box as well.
        Data.Catalogs.reset();
        // init recreates Catalogs before the next row, so the reset does not affect later tests.
        TFormEditPlan Bare;
        QCOMPARE(Bare.ComboCatalog->count(), 0);
    }

    void pridatFolder() {
        TaskValues V = Sample();
        V.Keyword = QStringLiteral("PARADOX_R");
        V.Targets.clear();
        ModalDriver Boxes;
        QVERIFY(Run(Boxes, V, [](TFormEditPlan* Form) {
            // The path is stored exactly as typed, surrounding blanks included, and the second
            // click appends it again.
            Replace(Form->EditData, U(" /srv/Korálíček/PX "));
            Form->Button6->click();
            Form->Button6->click();
            Replace(Form->EditData, QString());
            Form->Button6->click(); // empty: nothing
            Form->Button1->click();
        }));
        MODAL_CHECK(Boxes);
        QCOMPARE(V.Targets, (QStringList{U(" /srv/Korálíček/PX "), U(" /srv/Korálíček/PX ")}));
    }

    void folderButtonFillsTheField() {
        // One queued answer per click, consumed in order by takeFirst: the first picks a folder,
        // the second reports a cancel.
        auto Answers = std::make_shared<QList<std::pair<bool, QString>>>(
            QList<std::pair<bool, QString>>{{true, QStringLiteral("/srv/data/SHARED")}, {false, QStringLiteral("/x")}});
        SetSelectDirectoryFunction([Answers](QWidget*, QString& Folder) {
            const auto [Ok, Path] = Answers->takeFirst();
            // Folder is written only on success, so a cancel leaves the field's text alone.
            if (Ok) Folder = Path;
            return Ok;
        });
        TaskValues V = Sample();
        V.Keyword = QStringLiteral("PARADOX");
        auto Seen = std::make_shared<QStringList>();
        ModalDriver Boxes;
        QVERIFY(Run(Boxes, V, [Seen](TFormEditPlan* Form) {
            Form->SpeedButton1->click();
            *Seen << Form->EditData->text() << QString::number(Form->ListBoxCatalog->count());
            Form->SpeedButton1->click(); // cancelled: the field keeps its text
            *Seen << Form->EditData->text();
            Form->Button1->click();
        }));
        MODAL_CHECK(Boxes);
        QCOMPARE(*Seen, (QStringList{QStringLiteral("/srv/data/SHARED"), QStringLiteral("2"),
                                     QStringLiteral("/srv/data/SHARED")}));
        QCOMPARE(V.Targets, Sample().Targets);
    }

    // The standard folder dialog takes a typed folder that does not exist yet
    // and creates it after the question; an existing folder needs no question.
    void folderDialogCreatesATypedFolder_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("new, Yes") << false << "&Yes" << true;
        QTest::newRow("new, No") << false << "&No" << false;
        QTest::newRow("existing") << true << "" << true;
    }
    void folderDialogCreatesATypedFolder() {
        QFETCH(bool, exists);
        QFETCH(QString, answer);
        QFETCH(bool, chosen);
        QTemporaryDir Root;
        QVERIFY(Root.isValid());
        // Two levels below the temporary root that do not exist unless the row creates them, so
        // the dialog gets a typed path that is not there yet.
        const QString Wanted = Root.filePath(U("nová/záloha"));
        const QString RootPath = Root.path();
        if (exists) QVERIFY(QDir().mkpath(Wanted));
        auto Question = std::make_shared<BoxSeen>();
        ModalDriver Boxes;
        // Queued before the call because SelectDirectoryStandard runs the dialog modally; the
        // driver finds it by the object name SelectDirectory.
        Boxes.Expect<QFileDialog>(QStringLiteral("SelectDirectory"), [=, &Boxes](QFileDialog* Dialog) {
            if (!exists) Boxes.Answer(QString::fromLatin1(ConfirmBoxName), answer, Question);
            // After a refused creation the folder dialog is expected to open again, and this
            // second pass rejects it, so the call returns false.
            if (!chosen)
                Boxes.Expect<QFileDialog>(QStringLiteral("SelectDirectory"),
                                          [](QFileDialog* Again) { Again->reject(); });
            Dialog->setDirectory(RootPath);
            // fileNameEdit is the name field of Qt's widget-based dialog; when it is absent,
            // selectFile sets the path instead.
            auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (Name)
                Name->setText(Wanted);
            else
                Dialog->selectFile(Wanted);
            QMetaObject::invokeMethod(Dialog, "accept");
        });
        QString Folder;
        const bool Ok = SelectDirectoryStandard(nullptr, Folder);
        MODAL_CHECK(Boxes);
        QCOMPARE(Question->Opened, !exists);
        if (!exists) QVERIFY(Question->Text.contains(U("záloha")));
        QCOMPARE(Ok, chosen);
        // The folder exists afterwards exactly when it was chosen, so the No row must leave
        // nothing created.
        QCOMPARE(QFileInfo(Wanted).isDir(), chosen);
        if (chosen)
            QCOMPARE(QDir::fromNativeSeparators(Folder), QDir::cleanPath(Wanted));
        else
            QVERIFY(Folder.isEmpty());
    }

    // An error of the folder dialog or of the templates is shown in the
    // standard error box; the task dialog stays open with its contents.
    void errorsOfTheHelpersAreShown() {
        // The picker hook throws a znx::Error, which the dialog must show in the error box while
        // staying open.
        SetSelectDirectoryFunction(
            [](QWidget*, QString&) -> bool { throw znx::Error(znx::SysText("Přístup odepřen")); });
        TaskValues V = Sample();
        V.Keyword = QStringLiteral("PARADOX");
        auto Error = std::make_shared<BoxSeen>();
        auto AfterError = std::make_shared<QString>();
        ModalDriver Boxes;
        QVERIFY(Run(Boxes, V, [&Boxes, Error, AfterError](TFormEditPlan* Form) {
            Replace(Form->EditData, QStringLiteral("/srv/x"));
            // Both are queued before SpeedButton1 is clicked: the error box answered with OK, then
            // a pass on the still-open task dialog that records EditData and presses OK.
            Boxes.Answer(QString::fromLatin1(ErrorBoxName), QStringLiteral("OK"), Error);
            Boxes.Expect<TFormEditPlan>(FormName, [AfterError](TFormEditPlan* Again) {
                *AfterError = Again->EditData->text();
                Again->Button1->click();
            });
            Form->SpeedButton1->click();
        }));
        MODAL_CHECK(Boxes);
        QVERIFY(Error->Opened);
        // The shown text is the error's own text followed by a full stop.
        QCOMPARE(Error->Text, U("Přístup odepřen."));
        QCOMPARE(Error->Icon, QMessageBox::Critical);
        QCOMPARE(*AfterError, QStringLiteral("/srv/x"));
        QCOMPARE(V.Targets, Sample().Targets);
    }

    // "Přednastavené příkazy": the chosen template replaces the whole text;
    // nothing else changes, the kind included. Cancelling keeps the text.
    void templateReplacesTheText_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("confirm");
        // Return in the template list confirms the current entry, like pressing its OK.
        QTest::newRow("first, Enter") << 0 << true;
        QTest::newRow("bulk backup") << 5 << true;
        QTest::newRow("Storno") << 3 << false;
    }
    void templateReplacesTheText() {
        QFETCH(int, entry);
        QFETCH(bool, confirm);
        TaskValues V = Sample();
        V.Keyword = QStringLiteral("PARADOX");
        ModalDriver Boxes;
        QVERIFY(Run(Boxes, V, [&Boxes, entry, confirm](TFormEditPlan* Form) {
            // The template dialog is found by the name FormPrednSQL; the current row chooses the
            // template.
            Boxes.Expect<TFormPrednSQL>(QStringLiteral("FormPrednSQL"), [entry, confirm](TFormPrednSQL* Templates) {
                Templates->ListBox->setCurrentRow(entry);
                if (!confirm)
                    Templates->Button2->click();
                else
                    PressKey(Templates->ListBox, Qt::Key_Return);
            });
            // Once the template dialog closes, the task dialog is driven again to press OK.
            Boxes.Expect<TFormEditPlan>(FormName, [](TFormEditPlan* Again) { Again->Button1->click(); });
            Form->Button5->click();
        }));
        MODAL_CHECK(Boxes);
        TaskValues Expected = Sample();
        Expected.Keyword = QStringLiteral("PARADOX");
        // PredefinedSQLLines supplies the expected lines, so the test does not depend on the
        // template texts; the keyword must still be PARADOX.
        if (confirm) Expected.Sql = PredefinedSQLLines(entry);
        QCOMPARE(V, Expected);
        if (entry == 5 && confirm) {
            QCOMPARE(V.Sql.size(), 18);
            QCOMPARE(V.Sql.at(9), V.Sql.at(14));
        }
    }

    // The command text round-trips line by line, empty lines included.
    void commandLinesRoundTrip_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("one empty line") << QStringList{""};
        QTest::newRow("gaps and trailing empty") << QStringList{"a", "", "b", ""};
        QTest::newRow("blanks and tabs kept") << QStringList{"  a\t", "\tb  "};
        QTest::newRow("Czech") << QStringList{U("-- záloha účtů"), U("select 'Žluť'")};
    }
    void commandLinesRoundTrip() {
        QFETCH(QStringList, lines);
        TaskValues V = Sample();
        V.Sql = lines;
        ModalDriver Boxes;
        QVERIFY(Run(Boxes, V, [](TFormEditPlan* Form) {
            // A sentinel line x is appended and then removed: for a, empty, b, empty the editor
            // holds those lines plus x, and dropping x from the read-back must give the four lines
            // unchanged.
            Form->SetSqlLines(Form->SqlLines() + QStringList{QStringLiteral("x")});
            QStringList Back = Form->SqlLines();
            Back.removeLast();
            Form->SetSqlLines(Back);
            // an unchanged text, but OK needs some content
            if (StripControlChars(Back.join(QString())).isEmpty())
                Form->SetSqlLines(Back + QStringList{QStringLiteral("select 1")});
            Form->Button1->click();
        }));
        MODAL_CHECK(Boxes);
        QStringList Expected = lines;
        // Follows the close check: texts with nothing left after stripping, as in the rows none
        // and one empty line, get select 1 added on both sides.
        if (StripControlChars(lines.join(QString())).isEmpty()) Expected << QStringLiteral("select 1");
        QCOMPARE(V.Sql, Expected);
    }
};

// Creates the application object the widgets need and runs each private slot in turn, with init
// and cleanup around each one.
QTEST_MAIN(TestEditPlan)
#include "tst_editplan.moc"
