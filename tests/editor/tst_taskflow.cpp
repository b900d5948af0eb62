// A new task as the user makes it: the dialog filled from the keyboard and
// the first template, two databases added, confirmed, and saved into the task
// definition file the way the editor saves a task; then the file's lines.

#include "editor/qt/Dialogs.h"
#include "editor/qt/EditPlan.h"
#include "editor/qt/PrednSQL.h"
#include "editor/qt/data.h"
#include "storage/PLVIni.h"
#include "storage/TaskFile.h"
#include "tests/editor/support/EditorTest.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace znx::editor;
using namespace znx::editor::test;

class TestTaskFlow : public QObject {
    Q_OBJECT

    TMainData Data;

private slots:
    void initTestCase() {
        Data.ServerInstalled = true;
        Data.Catalogs = std::make_unique<znx::TStrings>(
            FromQList(QStringList{QStringLiteral("master"), QStringLiteral("ucetnictvi"), QStringLiteral("mzdy")}));
        SetMainData(&Data);
    }

    // The expectations run in order. On the plan form a name is typed and Button5 is pressed; the
    // predefined dialog is confirmed with Return, giving entry 0; then the plan form adds two
    // catalogs with Button3 and confirms with Button1.
    void newKoralTaskFromTheFirstTemplate() {
        // The values the main window passes for a new task.
        QString Name;
        QString Keyword = QStringLiteral("KORAL");
        QStringList Sql;
        int Timeout = znx::DefaultEditorTimeout;
        QStringList Targets;

        ModalDriver Boxes;
        Boxes.Expect<TFormEditPlan>(QStringLiteral("FormEditPlan"), [](TFormEditPlan* Form) {
            TypeText(QApplication::focusWidget(), QString::fromUtf8("Záloha"));
            Form->Button5->click();
        });
        Boxes.Expect<TFormPrednSQL>(QStringLiteral("FormPrednSQL"),
                                    [](TFormPrednSQL*) { PressKey(QApplication::focusWidget(), Qt::Key_Return); });
        Boxes.Expect<TFormEditPlan>(QStringLiteral("FormEditPlan"), [](TFormEditPlan* Again) {
            // Indices 1 and 2 of the catalogs from initTestCase are the two names expected later
            // as catalog0 and catalog1.
            Again->ComboCatalog->setCurrentIndex(1);
            Again->Button3->click();
            Again->ComboCatalog->setCurrentIndex(2);
            Again->Button3->click();
            Again->Button1->click();
        });
        // Name, Sql and Targets start empty, and Keyword starts as KORAL; the expected file lines
        // show what the dialogs filled in.
        const bool Ok = ExecuteEditPlan(Name, Keyword, Sql, Timeout, Targets);
        MODAL_CHECK(Boxes);
        QVERIFY(Ok);

        QTemporaryDir Folder;
        QVERIFY(Folder.isValid());
        const QString Path = Folder.filePath(QStringLiteral("VYKONAR.INI"));
        // A fixed section name makes the expected header line known in advance.
        const std::string Section = "1C5E8A70-2B3D-4F61-9E07-A4D2C3B5F018";
        {
            znx::TPLVIniFile Ini(FromQ(Path));
            znx::SaveTask(Ini, Section, FromQ(Name), FromQ(Keyword), Timeout, FromQList(Sql), FromQList(Targets));
            // Release is called inside its own block, before the file is opened again and read as
            // raw text.
            Ini.Release();
        }
        QFile File(Path);
        QVERIFY(File.open(QIODevice::ReadOnly));
        const QString Text = ToQ(File.readAll().toStdString());
        // Splitting on CRLF or LF makes the comparison independent of line endings, and trailing
        // empty lines are dropped.
        QStringList Lines = Text.split(QRegularExpression(QStringLiteral("\r\n|\n")));
        while (!Lines.isEmpty() && Lines.last().isEmpty()) Lines.removeLast();
        QCOMPARE(Lines,
                 (QStringList{QStringLiteral("[1C5E8A70-2B3D-4F61-9E07-A4D2C3B5F018]"),
                              QString::fromUtf8("Name=Záloha"), QStringLiteral("type=KORAL"),
                              QStringLiteral("timeout=600"), QStringLiteral("SQL0=backup database <jmeno_databaze>"),
                              QStringLiteral("SQL1=to disk = '<cesta>' with init"),
                              QStringLiteral("catalog0=ucetnictvi"), QStringLiteral("catalog1=mzdy")}));
        // And the runner's readers see the same task.
        znx::TPLVIniFile Again(FromQ(Path));
        // The file is reopened and read through the runner's readers, which must give back exactly
        // the SQL lines, catalogs and task type that were saved.
        QCOMPARE(znx::ReadCommandLines(Again, Section), FromQList(Sql));
        QCOMPARE(znx::ReadCatalogs(Again, Section), FromQList(Targets));
        QCOMPARE(znx::TaskTypeOf(Again.ReadString(Section, znx::TaskKeys::RunnerType, "")), znx::tkKoral);
        Again.Release();
    }
};

QTEST_MAIN(TestTaskFlow)
#include "tst_taskflow.moc"
