// The predefined commands dialog and SelectPredefinedSQL.

#include "editor/qt/PrednSQL.h"
#include "tests/editor/support/EditorTest.h"

#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace znx::editor;
using znx::editor::test::ModalDriver;
using znx::editor::test::PressKey;

namespace {

// Object name the ModalDriver matches when the dialog opens; every Expect call in this file uses
// it.
const QString FormName = QStringLiteral("FormPrednSQL");

// Turns UTF-8 literals into QString so the accented titles and entry texts compare character for
// character.
QString U(const char* Text) { return QString::fromUtf8(Text); }

// What the driver saw of the dialog when it opened.
struct Opened {
    // Only the driver callback sets this, so false after the call means the dialog never opened.
    bool Seen = false;
    // Starts at -2, a value currentRow never reports (it gives -1 for no row), so a callback that
    // never ran cannot pass for row 0 or for an empty selection.
    int Selected = -2;
    QString Title;
};

} // namespace

class TestPrednSQL : public QObject {
    Q_OBJECT

private slots:
    // Pins the fixed size (minimum equals maximum, so the dialog cannot be resized), the geometry
    // of the three children found by object name, OK as the default button, the six entries in
    // order, and single selection.
    void formLayout() {
        TFormPrednSQL Form;
        QCOMPARE(Form.windowTitle(), U("Přednastevené příkazy SQL"));
        QCOMPARE(Form.size(), QSize(344, 264));
        QCOMPARE(Form.minimumSize(), Form.maximumSize());
        auto* List = Form.findChild<QListWidget*>(QStringLiteral("ListBox"));
        auto* Ok = Form.findChild<QPushButton*>(QStringLiteral("Button1"));
        auto* Cancel = Form.findChild<QPushButton*>(QStringLiteral("Button2"));
        QVERIFY(List && Ok && Cancel);
        QCOMPARE(List->geometry(), QRect(8, 8, 329, 201));
        QCOMPARE(Ok->geometry(), QRect(168, 224, 75, 25));
        QCOMPARE(Cancel->geometry(), QRect(256, 224, 75, 25));
        QCOMPARE(Ok->text(), QStringLiteral("OK"));
        QCOMPARE(Cancel->text(), QStringLiteral("Storno"));
        // OK being the default button is what lets Return confirm in enterAtOnceYieldsEntryZero.
        QVERIFY(Ok->isDefault());
        QVERIFY(!Cancel->isDefault());
        const QStringList Expected{U("Zálohování databáze CS"),
                                   U("Zálohování složky s daty"),
                                   U("Vymazání označovacích záznamů pro eKlient"),
                                   U("Odstranění vymazaných záznamů (komprimace dat) CS"),
                                   U("Zálohování sdílené složky SHARED"),
                                   U("Hromadné zálohování databází Koral, Kastelán, Kuryr")};
        QStringList Shown;
        for (int Row = 0; Row < List->count(); ++Row) Shown.append(List->item(Row)->text());
        QCOMPARE(Shown, Expected);
        // Row 0 preselected is why OK or Return can confirm without any click.
        QCOMPARE(List->currentRow(), 0);
        QCOMPARE(List->selectionMode(), QAbstractItemView::SingleSelection);
        // Row height 13 fixes where each item's rectangle lies, and the mouse tests click the
        // centres of those rectangles.
        QCOMPARE(List->sizeHintForRow(0), 13);
    }

    // Each entry chosen and confirmed with OK yields its own lines, appended
    // after what the list already held.
    void entriesAppendTheirLines_data() {
        // Each row pairs an entry index with the exact lines that entry must append; row 5 is the
        // bulk backup script, whose shape bulkBackupScriptShape also checks.
        QTest::addColumn<int>("entry");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("0") << 0
                           << QStringList{U("backup database <jmeno_databaze>"), U("to disk = '<cesta>' with init")};
        QTest::newRow("1") << 1 << QStringList{U("BACKUP [DATA|PRG|REPORT] <slozka_s_archivem>")};
        QTest::newRow("2") << 2 << QStringList{U("delete from ek_selection where VYTVORENI < Getdate()-2")};
        QTest::newRow("3") << 3 << QStringList{U("dbcc shrinkdatabase (<jmeno_databaze> , 10)")};
        QTest::newRow("4") << 4 << QStringList{U("BACKUP SHARED <slozka_s_archivem>")};
        QTest::newRow("5") << 5
                           << QStringList{U("DECLARE @CATALOG_NAME VARCHAR(255),"),
                                          U("@MyCursor CURSOR,"),
                                          U("@BACKUPSTR VARCHAR(1000),"),
                                          U("@CESTAZALOHY VARCHAR(1000)"),
                                          U("SET @CESTAZALOHY='<slozka_s_archivem>'"),
                                          U("SET @MyCursor = CURSOR LOCAL FAST_FORWARD FOR"),
                                          U("SELECT name FROM sysdatabases"),
                                          U("WHERE SUBSTRING(name, 1, 3)='_SP' OR name in ('KASTELAN','znxisds')"),
                                          U("OPEN @MyCursor"),
                                          U("FETCH NEXT FROM @MyCursor INTO @CATALOG_NAME"),
                                          U("WHILE @@FETCH_STATUS = 0"),
                                          U("BEGIN"),
                                          U("SET @BACKUPSTR='BACKUP DATABASE '+@CATALOG_NAME+' TO "
                                            "DISK='''+@CESTAZALOHY+@CATALOG_NAME+'.BAK'' WITH INIT'"),
                                          U("Execute(@BACKUPSTR)"),
                                          U("FETCH NEXT FROM @MyCursor INTO @CATALOG_NAME"),
                                          U("END"),
                                          U("CLOSE @MyCursor"),
                                          U("DEALLOCATE @MyCursor")};
    }
    // The entry is chosen by clicking its centre in the viewport, so selection goes through the
    // mouse path rather than setCurrentRow. Lines starts with one line to show that its contents
    // are kept and the new lines are appended after them. The result must also equal
    // PredefinedSQLLines(entry), which ties the dialog to the table.
    void entriesAppendTheirLines() {
        QFETCH(int, entry);
        QFETCH(QStringList, lines);
        ModalDriver Boxes;
        Boxes.Expect<TFormPrednSQL>(FormName, [entry](TFormPrednSQL* Form) {
            QListWidget* List = Form->ListBox;
            QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualItemRect(List->item(entry)).center());
            Form->Button1->click();
        });
        QStringList Lines{U("earlier line")};
        QVERIFY(SelectPredefinedSQL(Lines));
        MODAL_CHECK(Boxes);
        QCOMPARE(Lines, QStringList{U("earlier line")} + lines);
        QCOMPARE(PredefinedSQLLines(entry), lines);
    }

    void bulkBackupScriptShape() {
        // 18 lines in all; indices 9 and 14 are the two FETCH NEXT lines, and a count of 2 shows
        // that no other line repeats that text.
        const QStringList Lines = PredefinedSQLLines(5);
        QCOMPARE(Lines.size(), 18);
        QCOMPARE(Lines.at(9), U("FETCH NEXT FROM @MyCursor INTO @CATALOG_NAME"));  // line 10
        QCOMPARE(Lines.at(14), U("FETCH NEXT FROM @MyCursor INTO @CATALOG_NAME")); // line 15
        QCOMPARE(Lines.count(Lines.at(9)), 2);
        // Six entries, so index 6 (one past the end) and -1 must both give an empty list instead
        // of failing.
        QCOMPARE(PredefinedSQLCount(), 6);
        QVERIFY(PredefinedSQLLines(6).isEmpty());
        QVERIFY(PredefinedSQLLines(-1).isEmpty());
    }

    void enterAtOnceYieldsEntryZero() {
        // The callback captures the shared pointer by value, so the test can still read what the
        // callback recorded after SelectPredefinedSQL returns.
        auto Seen = std::make_shared<Opened>();
        ModalDriver Boxes;
        Boxes.Expect<TFormPrednSQL>(FormName, [Seen](TFormPrednSQL* Form) {
            Seen->Seen = true;
            Seen->Title = Form->windowTitle();
            Seen->Selected = Form->ListBox->currentRow();
            // Return goes to whichever widget has focus, as a real key press would; the form
            // receives it when no widget has focus.
            QWidget* Focus = QApplication::focusWidget();
            PressKey(Focus ? Focus : Form, Qt::Key_Return);
        });
        QStringList Lines;
        QVERIFY(SelectPredefinedSQL(Lines));
        MODAL_CHECK(Boxes);
        QCOMPARE(Seen->Selected, 0);
        QCOMPARE(Seen->Title, U("Přednastevené příkazy SQL"));
        QCOMPARE(Lines, PredefinedSQLLines(0));
        // Entry 0 has two lines, and Lines started empty, so a size of 2 shows nothing else was
        // appended.
        QCOMPARE(Lines.size(), 2);
    }

    // The choice is not remembered: every call starts at entry 0.
    void everyCallStartsAtEntryZero() {
        // Two expectations are queued on one driver and consumed in order: the first dialog picks
        // row 3, and the second records the row it starts on.
        ModalDriver Boxes;
        Boxes.Expect<TFormPrednSQL>(FormName, [](TFormPrednSQL* Form) {
            Form->ListBox->setCurrentRow(3);
            Form->Button1->click();
        });
        QStringList First;
        QVERIFY(SelectPredefinedSQL(First));
        auto Seen = std::make_shared<Opened>();
        Boxes.Expect<TFormPrednSQL>(FormName, [Seen](TFormPrednSQL* Form) {
            Seen->Selected = Form->ListBox->currentRow();
            Form->Button1->click();
        });
        QStringList Second;
        QVERIFY(SelectPredefinedSQL(Second));
        MODAL_CHECK(Boxes);
        QCOMPARE(First, PredefinedSQLLines(3));
        // Row 0 rather than 3 shows that the second dialog did not keep the first one's choice.
        QCOMPARE(Seen->Selected, 0);
        QCOMPARE(Second, PredefinedSQLLines(0));
    }

    void doubleClickConfirms() {
        ModalDriver Boxes;
        Boxes.Expect<TFormPrednSQL>(FormName, [](TFormPrednSQL* Form) {
            QListWidget* List = Form->ListBox;
            const QPoint Where = List->visualItemRect(List->item(4)).center();
            // No OK click follows, so the double click alone must close the dialog and deliver
            // entry 4.
            QTest::mouseDClick(List->viewport(), Qt::LeftButton, {}, Where);
        });
        QStringList Lines;
        QVERIFY(SelectPredefinedSQL(Lines));
        MODAL_CHECK(Boxes);
        QCOMPARE(Lines, PredefinedSQLLines(4));
    }

    void cancelLeavesLinesUntouched_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Storno") << QStringLiteral("storno");
        QTest::newRow("close box") << QStringLiteral("close");
    }
    void cancelLeavesLinesUntouched() {
        QFETCH(QString, how);
        ModalDriver Boxes;
        Boxes.Expect<TFormPrednSQL>(FormName, [how](TFormPrednSQL* Form) {
            // Row 5 is selected before cancelling, so any lines leaking into the list would show
            // up in the comparison.
            Form->ListBox->setCurrentRow(5);
            if (how == QLatin1String("storno"))
                Form->Button2->click();
            else
                Form->close();
        });
        // The empty QString at the end checks that cancelling leaves even empty entries as they
        // were.
        QStringList Lines{U("keep"), QString()};
        QVERIFY(!SelectPredefinedSQL(Lines));
        MODAL_CHECK(Boxes);
        QCOMPARE(Lines, (QStringList{U("keep"), QString()}));
    }

    void escapeDoesNothing() {
        auto StillOpen = std::make_shared<bool>(false);
        ModalDriver Boxes;
        Boxes.Expect<TFormPrednSQL>(FormName, [StillOpen](TFormPrednSQL* Form) {
            // Escape is sent to both the list and the form, and neither press may close the
            // dialog.
            PressKey(Form->ListBox, Qt::Key_Escape);
            PressKey(Form, Qt::Key_Escape);
            // After 50 ms, inside the dialog's event loop, the timer records whether the form is
            // still visible and then presses Storno so the modal call can return. The timer is
            // parented to Form.
            QTimer::singleShot(50, Form, [Form, StillOpen] {
                *StillOpen = Form->isVisible();
                Form->Button2->click();
            });
        });
        QStringList Lines;
        QVERIFY(!SelectPredefinedSQL(Lines));
        MODAL_CHECK(Boxes);
        QVERIFY(*StillOpen);
        QVERIFY(Lines.isEmpty());
    }

    // With the selection cleared (Ctrl+click) OK has nothing to confirm and
    // the dialog stays open.
    void okWithoutSelectionStaysOpen() {
        auto StillOpen = std::make_shared<bool>(false);
        ModalDriver Boxes;
        Boxes.Expect<TFormPrednSQL>(FormName, [StillOpen](TFormPrednSQL* Form) {
            // With no selected item the first OK click must be ignored. Visibility is recorded
            // between the two clicks, and only then is row 2 picked and confirmed.
            Form->ListBox->clearSelection();
            Form->Button1->click();
            *StillOpen = Form->isVisible();
            Form->ListBox->setCurrentRow(2);
            Form->Button1->click();
        });
        QStringList Lines;
        QVERIFY(SelectPredefinedSQL(Lines));
        MODAL_CHECK(Boxes);
        QVERIFY(*StillOpen);
        QCOMPARE(Lines, PredefinedSQLLines(2));
    }
};

QTEST_MAIN(TestPrednSQL)
#include "tst_prednsql.moc"
