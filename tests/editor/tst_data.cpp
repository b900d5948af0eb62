// The data module: the presence check, the connection string in the user's
// hive, the connection-string dialog and the catalog listing against the TDS
// test server.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/qt/ConnEdit.h"
#include "editor/qt/NastPlan.h"
#include "editor/qt/Dialogs.h"
#include "editor/qt/data.h"
#include "platform/connstring.h"
#include "platform/registry.h"
#include "tests/support/ConnStringCases.h"
#include "tests/editor/support/EditorTest.h"
#include "tests/editor/support/TdsServerQt.h"

using namespace znx::editor;
using namespace znx::editor::test;

namespace {

// Creates the key (the `true` argument) under the machine root with full access. A failed QVERIFY
// returns only from this helper, so the failure is recorded while the calling test goes on.
void CreateMachineKey(const char* key) {
    znx::TRegistry reg(znx::KEY_ALL_ACCESS);
    reg.SetRootKey(znx::TRootKey::HKEY_LOCAL_MACHINE);
    QVERIFY(reg.OpenKey(key, true));
}

// Looks the key up read-only under the machine root. The tests use it to show that start-up
// without a product never creates either product key itself.
bool MachineKeyExists(const char* key) {
    znx::TRegistry reg(znx::KEY_READ);
    reg.SetRootKey(znx::TRootKey::HKEY_LOCAL_MACHINE);
    return reg.KeyExists(key);
}

// Writes the stored connection string as a string value, creating the Planora key when it is
// missing. No root is chosen, so it lands where the registry object starts.
void SetAdoString(const QString& value) {
    znx::TRegistry reg(znx::KEY_ALL_ACCESS);
    QVERIFY(reg.OpenKey("Software\\ZNX\\Planora", true));
    reg.WriteString("ADOString", value.toStdString());
}

// The stored value; null when the value (or its key) is missing.
QString AdoString() {
    // The null QString here is what tells a missing value apart from a stored empty one. The
    // Cancel test depends on that difference to see that an empty value was created.
    znx::TRegistry reg(znx::KEY_READ);
    if (!reg.OpenKey("Software\\ZNX\\Planora", false) || !reg.ValueExists("ADOString")) return QString();
    return QString::fromStdString(reg.ReadString("ADOString"));
}

// Steps for the connection-string dialog.
ModalDriver::Step TypeConnectionString(QString text, QString* shown = nullptr) {
    // The text and the pointer are captured by value, so the step still works after this helper
    // has returned. The dialog's prefilled text is copied out before the field is cleared, so a
    // test can check what was offered.
    return [text, shown](QWidget* w) {
        auto* form = qobject_cast<TConnEditForm*>(w);
        QVERIFY2(form, qPrintable(w->metaObject()->className()));
        if (shown) *shown = form->edConnString->text();
        // Choosing the connection-string option before typing makes OK return the typed text. The
        // "typed string" row shows this holds even when a data link was preselected.
        form->rbConnString->setChecked(true);
        form->edConnString->clear();
        TypeText(form->edConnString, text);
        form->btnOK->click();
    };
}
// Records what the dialog prefilled, then leaves through Cancel. The caller decides what the
// module does with the string it already had.
ModalDriver::Step CancelDialog(QString* shown = nullptr) {
    return [shown](QWidget* w) {
        auto* form = qobject_cast<TConnEditForm*>(w);
        QVERIFY(form);
        if (shown) *shown = form->edConnString->text();
        form->btnCancel->click();
    };
}

} // namespace

// Every test function gets its own machine hive, user hive and data folder. They are files in a
// fresh temporary directory, and the registry and data-link code are pointed at them through
// environment variables.
class TestData : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> hives;
    std::unique_ptr<ScopedEnv> env;

private slots:
    // Runs before each test function. Assigning a new QTemporaryDir deletes the previous
    // directory, so no hive contents or data links carry over from one test to the next.
    void init() {
        hives = std::make_unique<QTemporaryDir>();
        env = std::make_unique<ScopedEnv>();
        env->Set("ZNX_MACHINE_REG", Local(hives->path() + "/machine.reg"));
        env->Set("ZNX_USER_REG", Local(hives->path() + "/user.reg"));
        env->Set("XDG_DATA_HOME", Local(hives->path() + "/share"));
    }
    // Only the environment holder is dropped here. The temporary directory lives on until the next
    // init replaces it or the test object is destroyed.
    void cleanup() { env.reset(); }

    // Neither product key exists. Start-up must then show no box, mark the server as not
    // installed, leave Catalogs null and create neither key, even though a string is stored.
    void noServerProduct() {
        SetAdoString("Provider=SQLOLEDB.1;Data Source=x");
        TMainData data;
        ModalDriver boxes;
        data.DataModuleCreate();
        QCOMPARE(boxes.Seen(), 0);
        QVERIFY(!data.ServerInstalled);
        QVERIFY(!data.Catalogs);
        QVERIFY(!MachineKeyExists("SOFTWARE\\ZNX\\KastlSrv"));
        QVERIFY(!MachineKeyExists("SOFTWARE\\ZNX\\KorlSrv"));
        // The menu command repeats the check: still nothing visible.
        QVERIFY(!data.PrepareConnection(true));
        // Catalogs is still null here, so LoadCatalogs receives a null list and must stay silent.
        data.LoadCatalogs(data.Catalogs.get());
        QCOMPARE(boxes.Seen(), 0);
        // The stored string is not copied into the connection when no product is installed, and
        // the default database keeps its initial "master".
        QCOMPARE(data.DBse.ConnectionString, std::string());
        QCOMPARE(data.DBse.DefaultDatabase, std::string("master"));
    }

    // Either product key is enough to count as installed.
    void eitherProductKeyCounts_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("KastlSrv") << "SOFTWARE\\ZNX\\KastlSrv";
        QTest::newRow("KorlSrv only") << "SOFTWARE\\ZNX\\KorlSrv";
        // Every part of this path differs in letter case from the other rows, so this row shows
        // that the key lookup ignores case.
        QTest::newRow("other letter case") << "Software\\znx\\KORLSRV";
    }
    void eitherProductKeyCounts() {
        QFETCH(QString, key);
        CreateMachineKey(key.toLatin1().constData());
        // The server's catalog list includes a Czech name, so non-ASCII catalog names must come
        // through the listing unchanged.
        TdsServer server({"master", "tempdb", "model", "msdb", Cz("Účetnictví")});
        QVERIFY(server.Port() > 0);
        SetAdoString(server.AdoString());
        TMainData data;
        ModalDriver boxes;
        data.DataModuleCreate();
        // A string is stored: no dialog, the catalogs listed without a message.
        QCOMPARE(boxes.Seen(), 0);
        QVERIFY(data.ServerInstalled);
        QVERIFY(data.Catalogs);
        QCOMPARE(ToQList(*data.Catalogs), (QStringList{"master", "tempdb", "model", "msdb", Cz("Účetnictví")}));
        // After listing, the module disconnects, and the test server confirms that every
        // connection it accepted was closed.
        QVERIFY(!data.DBse.Connected());
        QVERIFY(server.AllClosed());
        QCOMPARE(data.DBse.ConnectionString, server.AdoString().toStdString());
    }

    // The list keeps the server's order and both "alfa" and "Alfa", so the listing neither sorts
    // nor removes names that differ only in case.
    void catalogsKeepTheServersOrder() {
        CreateMachineKey("SOFTWARE\\ZNX\\KorlSrv");
        TdsServer server({"zeta", "alfa", "Alfa", "master"});
        SetAdoString(server.AdoString());
        TMainData data;
        data.DataModuleCreate();
        QCOMPARE(ToQList(*data.Catalogs), (QStringList{"zeta", "alfa", "Alfa", "master"}));
    }

    // A machine hive that cannot be written makes the module treat the product as missing, without
    // any box. The user hive and the folder are given permissive modes so that only the machine
    // file is restricted.
    void unwritableMachineHiveHidesTheProduct() {
        CreateMachineKey("SOFTWARE\\ZNX\\KastlSrv");
        SetAdoString("Provider=SQLOLEDB.1;Data Source=x");
        const QString machine = hives->path() + "/machine.reg";
        QCOMPARE(::chmod(machine.toLocal8Bit().constData(), 0444), 0);
        QCOMPARE(::chmod((hives->path() + "/user.reg").toLocal8Bit().constData(), 0666), 0);
        QCOMPARE(::chmod(hives->path().toLocal8Bit().constData(), 0755), 0);
        const bool root = ::getuid() == 0;
        TMainData data;
        ModalDriver boxes;
        // Root ignores file modes, so the real and effective uid are changed to a non-root value.
        // The saved uid stays 0, which lets the call after start-up switch back.
        if (root) QVERIFY(::setresuid(65534, 65534, 0) == 0);
        data.DataModuleCreate();
        if (root) QVERIFY(::setresuid(0, 0, 0) == 0);
        QVERIFY(!data.ServerInstalled);
        QVERIFY(!data.Catalogs);
        QCOMPARE(boxes.Seen(), 0);
    }

    // The product exists but no string is stored. The dialog opens once with an empty field, and
    // the typed string is stored and then used for the listing. `shown` starts as "unset" so that
    // an empty result proves the step really ran.
    void missingStringShowsTheDialog_OK() {
        CreateMachineKey("SOFTWARE\\ZNX\\KorlSrv");
        TdsServer server({"master", "sklad"});
        TMainData data;
        ModalDriver boxes;
        QString shown = "unset";
        boxes.Then(TypeConnectionString(server.AdoString(), &shown));
        data.DataModuleCreate();
        QVERIFY(boxes.AllDone());
        QCOMPARE(boxes.Seen(), 1);
        QCOMPARE(shown, QString());
        QCOMPARE(AdoString(), server.AdoString());
        QCOMPARE(ToQList(*data.Catalogs), (QStringList{"master", "sklad"}));
    }

    // On Cancel with nothing stored, the module creates an empty value, still counts the server as
    // installed, and its listing with the empty string fails with a single box. That leaves a
    // non-null but empty catalog list.
    void missingStringShowsTheDialog_Cancel() {
        CreateMachineKey("SOFTWARE\\ZNX\\KorlSrv");
        TMainData data;
        ModalDriver boxes;
        boxes.Then(CancelDialog());
        boxes.ThenClick("OK"); // the listing with an empty string fails once
        data.DataModuleCreate();
        // QTRY_VERIFY keeps processing events until both queued steps have run or the timeout
        // passes.
        QTRY_VERIFY(boxes.AllDone());
        QCOMPARE(boxes.Seen(), 2);
        QVERIFY(!AdoString().isNull()); // created, empty
        QCOMPARE(AdoString(), QString(""));
        QVERIFY(data.ServerInstalled);
        QVERIFY(data.Catalogs && data.Catalogs->empty());
        QVERIFY(!data.DBse.Connected());
    }

    // A refused connection at start-up gives one critical box with the application's title and a
    // message ending in a full stop. The catalog list is left empty rather than null.
    void unreachableServer() {
        CreateMachineKey("SOFTWARE\\ZNX\\KastlSrv");
        SetAdoString(RefusedString());
        TMainData data;
        ModalDriver boxes;
        // The icon is checked only when the box really is a QMessageBox. The title and the OK
        // button are checked for any widget.
        boxes.Then([](QWidget* box) {
            QCOMPARE(box->windowTitle(), Cz("Manažer činností"));
            if (auto* mb = qobject_cast<QMessageBox*>(box)) QCOMPARE(mb->icon(), QMessageBox::Critical);
            ButtonWithText(box, "OK")->click();
        });
        data.DataModuleCreate();
        QTRY_VERIFY(boxes.AllDone());
        QCOMPARE(boxes.Seen(), 1);
        QVERIFY(boxes.Texts().value(0).endsWith('.'));
        QVERIFY(data.Catalogs && data.Catalogs->empty());
        QVERIFY(!data.DBse.Connected());
        // The list keeps nothing of an earlier listing.
        data.Catalogs->push_back("stale");
        // One more OK is queued for the second failing listing. After it, the "stale" entry is
        // gone, which proves the list is cleared before loading.
        boxes.ThenClick("OK");
        data.LoadCatalogs(data.Catalogs.get());
        QTRY_VERIFY(boxes.AllDone());
        QVERIFY(data.Catalogs->empty());
    }

    // The menu form of PrepareConnection always shows the dialog prefilled with the stored string.
    // Cancel keeps that string, while OK stores the new one.
    void menuCommandShowsStoredStringAndRefills() {
        CreateMachineKey("SOFTWARE\\ZNX\\KorlSrv");
        TdsServer first({"master", "a"});
        TdsServer second({"master", "b", "c"});
        SetAdoString(first.AdoString());
        TMainData data;
        data.DataModuleCreate();
        QCOMPARE(ToQList(*data.Catalogs), (QStringList{"master", "a"}));

        // Cancel: the stored string is shown, written back unchanged, used.
        ModalDriver boxes;
        QString shown;
        boxes.Then(CancelDialog(&shown));
        // The call returns true even though Cancel was pressed, because a stored string is still
        // there to use.
        QVERIFY(data.PrepareConnection(true));
        QVERIFY(boxes.AllDone());
        QCOMPARE(shown, first.AdoString());
        QCOMPARE(AdoString(), first.AdoString());
        QCOMPARE(data.DBse.ConnectionString, first.AdoString().toStdString());

        // OK with another server: stored, and the same list is refilled.
        boxes.Then(TypeConnectionString(second.AdoString()));
        // The pointer is kept so the test can prove that LoadCatalogs refills the same list object
        // instead of putting a new one in its place.
        znx::TStrings* list = data.Catalogs.get();
        QVERIFY(data.PrepareConnection(true));
        data.LoadCatalogs(data.Catalogs.get());
        QVERIFY(boxes.AllDone());
        QCOMPARE(data.Catalogs.get(), list);
        QCOMPARE(ToQList(*data.Catalogs), (QStringList{"master", "b", "c"}));
        QCOMPARE(AdoString(), second.AdoString());
        // The count covers both dialogs, because this driver has been watching since before the
        // Cancel step.
        QCOMPARE(boxes.Seen(), 2);
    }

    // The main window's connection action reaches the data module registered through SetMainData.
    // It shows the stored string, stores the replacement and relists the catalogs from the new
    // server.
    void mainWindowConnectionCommand() {
        CreateMachineKey("SOFTWARE\\ZNX\\KastlSrv");
        TdsServer first({"master", "a"});
        TdsServer second({"master", "b"});
        SetAdoString(first.AdoString());
        TMainData data;
        data.DataModuleCreate();
        SetMainData(&data);
        QTemporaryDir dir;
        // The window's ini file sits in its own temporary directory, so the test writes nothing
        // outside it.
        TFormNastPlan form(dir.path() + "/vykonar.ini");
        ModalDriver boxes;
        QString shown;
        boxes.Then(TypeConnectionString(second.AdoString(), &shown));
        // The dialog and the relisting run inside trigger, so the registration is cleared before
        // `data` goes out of scope and the results are checked without waiting.
        form.actPripojeni->trigger();
        SetMainData(nullptr);
        QVERIFY(boxes.AllDone());
        QCOMPARE(boxes.Seen(), 1);
        QCOMPARE(shown, first.AdoString());
        QCOMPARE(AdoString(), second.AdoString());
        QCOMPARE(ToQList(*data.Catalogs), (QStringList{"master", "b"}));
        QVERIFY(data.ServerInstalled);
    }

    // A stored integer where a string is expected produces an error box at start-up that names the
    // value. The product is then treated as not installed and the catalog list stays null.
    void wrongValueTypeIsShownAtStartUp() {
        CreateMachineKey("SOFTWARE\\ZNX\\KorlSrv");
        {
            znx::TRegistry reg(znx::KEY_ALL_ACCESS);
            QVERIFY(reg.OpenKey("Software\\ZNX\\Planora", true));
            reg.WriteInteger("ADOString", 7);
        }
        TMainData data;
        ModalDriver boxes;
        boxes.ThenClick("OK");
        data.DataModuleCreate();
        QTRY_VERIFY(boxes.AllDone());
        QVERIFY2(boxes.Texts().value(0).contains("ADOString"), qPrintable(boxes.Texts().value(0)));
        QVERIFY(!data.ServerInstalled);
        QVERIFY(!data.Catalogs);
    }

    // ---------------------------------------------------------- the dialog

    void dialogResults_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("action"); // cancel, esc, ok, link:<text>, string:<text>
        QTest::addColumn<QString>("result"); // "@" stands for the data-link folder
        QTest::addColumn<bool>("linkPreselected");
        // A plain connection string, which preselects the connection-string option.
        const QString s = "Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=master";
        QTest::newRow("cancel keeps a string") << s << "cancel" << s << false;
        QTest::newRow("esc keeps a string") << s << "esc" << s << false;
        // Any "FILE NAME=" input preselects the data-link option, and Cancel returns the input as
        // it was given.
        QTest::newRow("cancel keeps a data link") << "FILE NAME=/srv/x.udl"
                                                  << "cancel"
                                                  << "FILE NAME=/srv/x.udl" << true;
        QTest::newRow("cancel keeps empty") << ""
                                            << "cancel"
                                            << "" << false;
        QTest::newRow("ok returns the string") << s << "ok" << s << false;
        // Leading and trailing blanks, and the trailing semicolon, survive OK unchanged.
        QTest::newRow("ok returns the text exactly") << " a=b; "
                                                     << "ok"
                                                     << " a=b; " << false;
        QTest::newRow("ok returns the data link") << "FILE NAME=/srv/x.udl"
                                                  << "ok"
                                                  << "FILE NAME=/srv/x.udl" << true;
        // "@" is replaced by the data-link folder before the dialog opens, so this row uses a link
        // inside that folder.
        QTest::newRow("data link in the folder") << "FILE NAME=@/mine.udl"
                                                 << "ok"
                                                 << "FILE NAME=@/mine.udl" << true;
        // The prefix is matched regardless of case, but the result always uses the upper-case
        // "FILE NAME=".
        QTest::newRow("lower-case prefix") << "file name=/srv/x.udl"
                                           << "ok"
                                           << "FILE NAME=/srv/x.udl" << true;
        // A bare file name typed into the data-link box gets the data-link folder put in front of
        // it.
        QTest::newRow("bare file name gets the folder") << s << "link:nova.udl"
                                                        << "FILE NAME=@/nova.udl" << false;
        // Choosing a data link but naming no file gives an empty result, not the prefix alone.
        QTest::newRow("no file named") << "FILE NAME=/srv/x.udl"
                                       << "link:"
                                       << "" << true;
        // The non-ASCII password is typed key by key and must come back exactly as typed.
        QTest::newRow("typed string") << "FILE NAME=/srv/x.udl" << Cz("string:Provider=SQLOLEDB.1;Password=žluťoučký")
                                      << Cz("Provider=SQLOLEDB.1;Password=žluťoučký") << true;
    }
    void dialogResults() {
        QFETCH(QString, input);
        QFETCH(QString, action);
        QFETCH(QString, result);
        QFETCH(bool, linkPreselected);
        // The folder is derived from the XDG_DATA_HOME set in init, with "znx/datalinks" added
        // under it.
        const QString folder = DataLinkFolder();
        QCOMPARE(folder, hives->path() + "/share/znx/datalinks");
        // The substitution happens before the step is queued, so the dialog's input and the
        // expected result both carry the absolute folder.
        input.replace("@", folder);
        result.replace("@", folder);
        ModalDriver boxes;
        // Capturing by reference is fine here, because EditConnectionString runs the dialog and
        // finishes before this test function returns.
        boxes.Then([&](QWidget* w) {
            auto* form = qobject_cast<TConnEditForm*>(w);
            QVERIFY(form);
            QCOMPARE(form->rbDataLink->isChecked(), linkPreselected);
            QCOMPARE(form->rbConnString->isChecked(), !linkPreselected);
            if (action == "cancel")
                form->btnCancel->click();
            else if (action == "esc")
                QTest::keyClick(form, Qt::Key_Escape);
            else if (action == "ok")
                form->btnOK->click();
            else if (action.startsWith("link:")) {
                form->rbDataLink->setChecked(true);
                // `mid(5)` drops the "link:" prefix, and an empty remainder leaves the box blank.
                form->cbDataLink->setEditText(action.mid(5));
                form->btnOK->click();
            } else {
                form->rbConnString->setChecked(true);
                form->edConnString->clear();
                // `mid(7)` drops the "string:" prefix.
                TypeText(form->edConnString, action.mid(7));
                form->btnOK->click();
            }
        });
        QCOMPARE(EditConnectionString(input), result);
        QVERIFY(boxes.AllDone());
    }

    // Only the ".udl" files in the folder are offered, sorted by name, with the current item set
    // to the link's file. Choosing another item gives that file's full path.
    void dialogListsTheDataLinkFolder() {
        const QString folder = DataLinkFolder();
        QVERIFY(QDir().mkpath(folder));
        WriteText(folder + "/sklad.udl", "x");
        WriteText(folder + "/mzdy.udl", "x");
        WriteText(folder + "/readme.txt", "x");
        TConnEditForm form;
        form.SetConnectionString("FILE NAME=" + folder + "/sklad.udl");
        // The ".txt" file is left out, and "mzdy" comes before "sklad" even though it was written
        // after it.
        QCOMPARE(form.cbDataLink->count(), 2);
        QCOMPARE(form.cbDataLink->itemText(0), QString("mzdy.udl"));
        QCOMPARE(form.cbDataLink->itemText(1), QString("sklad.udl"));
        QCOMPARE(form.cbDataLink->currentText(), QString("sklad.udl"));
        form.cbDataLink->setCurrentIndex(0);
        QCOMPARE(form.ConnectionString(), "FILE NAME=" + folder + "/mzdy.udl");
    }

    void builderComposes_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("authentication");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("result");
        // With a SQL login, the keywords always come in this order: Provider, Password, Persist
        // Security Info=True, User ID, Initial Catalog, Data Source.
        QTest::newRow("login") << "srv\\SQL2019" << 0 << "sa"
                               << "heslo"
                               << "master"
                               << "Provider=SQLOLEDB.1;Password=heslo;Persist Security Info=True;User ID=sa;"
                                  "Initial Catalog=master;Data Source=srv\\SQL2019";
        // Integrated security ignores the user and password fields, sets Persist Security
        // Info=False, and omits Initial Catalog when the database is empty.
        QTest::newRow("integrated") << "srv,1433" << 1 << "ignored"
                                    << "ignored"
                                    << ""
                                    << "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
                                       "Data Source=srv,1433";
        // A password containing ';' or '"' is wrapped in double quotes, and each inner quote is
        // doubled.
        QTest::newRow("quoted password") << "srv" << 0 << "u"
                                         << "a;b\"c"
                                         << ""
                                         << "Provider=SQLOLEDB.1;Password=\"a;b\"\"c\";Persist Security Info=True;"
                                            "User ID=u;Data Source=srv";
        // An empty password leaves the Password keyword out entirely.
        QTest::newRow("no password") << "srv" << 0 << "u"
                                     << ""
                                     << "db"
                                     << "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=u;Initial Catalog=db;"
                                        "Data Source=srv";
    }
    void builderComposes() {
        QFETCH(QString, server);
        QFETCH(int, authentication);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, database);
        QFETCH(QString, result);
        TConnBuildForm form;
        form.edServer->setText(server);
        form.cbAuthentication->setCurrentIndex(authentication);
        form.edUser->setText(user);
        form.edPassword->setText(password);
        form.cbDatabase->setEditText(database);
        QCOMPARE(form.ConnectionString(), result);
        // Read back, it composes the same string.
        TConnBuildForm again;
        again.SetConnectionString(result);
        QCOMPARE(again.ConnectionString(), result);
        // The password is compared only for a login, because the integrated string carries none.
        if (authentication == 0) QCOMPARE(again.edPassword->text(), password);
    }

    void builderKeepsOtherKeywords() {
        TConnBuildForm form;
        // Aliases such as server, uid, pwd and database fill the same fields, and the
        // single-quoted 'x''y' becomes x'y. Unknown keywords like Connect Timeout are kept and
        // placed after Data Source. The provider comes out as "SQLOLEDB.1".
        form.SetConnectionString("provider=SQLOLEDB;server=s;uid=u;pwd='x''y';database=d;Connect Timeout=5");
        QCOMPARE(form.edServer->text(), QString("s"));
        QCOMPARE(form.edUser->text(), QString("u"));
        QCOMPARE(form.edPassword->text(), QString("x'y"));
        QCOMPARE(form.cbDatabase->currentText(), QString("d"));
        QCOMPARE(form.ConnectionString(), QString("Provider=SQLOLEDB.1;Password=x'y;Persist Security Info=True;"
                                                  "User ID=u;Initial Catalog=d;Data Source=s;Connect Timeout=5"));
    }

    void builderTestsTheConnection() {
        TdsServer server({"master", "sklad"});
        TConnBuildForm form;
        form.SetConnectionString(server.AdoString());
        ModalDriver boxes;
        boxes.ThenClick("OK");
        // A successful test connection lists the catalogs joined by ", " in its box and fills the
        // database combo with them.
        form.btnTest->click();
        QTRY_VERIFY(boxes.AllDone());
        QVERIFY2(boxes.Texts().value(0).contains("master, sklad"), qPrintable(boxes.Texts().value(0)));
        QCOMPARE(form.cbDatabase->count(), 2);
        QVERIFY(server.AllClosed());

        // A wrong password: the server's answer is shown.
        form.edPassword->setText("wrong");
        // The box texts accumulate on one driver, so the second box's text is at index 1. It must
        // hold both the Czech failure wording and the server's own message.
        boxes.ThenClick("OK");
        form.btnTest->click();
        QTRY_VERIFY(boxes.AllDone());
        QVERIFY2(boxes.Texts().value(1).contains(Cz("nezdařilo")), qPrintable(boxes.Texts().value(1)));
        QVERIFY2(boxes.Texts().value(1).contains("Login failed"), qPrintable(boxes.Texts().value(1)));
    }

    // The table of typed connection strings: the builder reads each one as
    // the runner does, and no box of the dialog shows a piece of a password.
    void connectionTableReadAsTheRunnerReadsItWithoutShowingPasswords() {
        // Each case is parsed first by the runner's parser, and a TConnStringError counts as "does
        // not parse". The builder must agree with that verdict.
        for (const znx::test::ConnStringCase& c : znx::test::ConnStringCases()) {
            const QString text = QString::fromStdString(c.Text);
            znx::TConnectionPairs runner;
            bool runnerParses = true;
            try {
                runner = znx::ParseAdoConnectionString(c.Text);
            } catch (const znx::TConnStringError&) {
                runnerParses = false;
            }
            QVERIFY2(runnerParses == c.Parses, c.Name);
            TConnBuildForm builder;
            bool builderParses = true;
            try {
                builder.SetConnectionString(text);
            } catch (const znx::TConnStringError& e) {
                builderParses = false;
                // Even the parse error's message must not reveal the case's secret.
                QVERIFY2(!znx::test::ShowsSecret(e.Message(), c), e.what());
            }
            QVERIFY2(builderParses == runnerParses, c.Name);
            // The password field stays masked whether or not the string parsed.
            QCOMPARE(builder.edPassword->echoMode(), QLineEdit::Password);
            if (runnerParses) {
                for (const auto& [key, value] : runner) {
                    const QString v = QString::fromStdString(value);
                    // Keyword aliases are classified into password, server and user, and only
                    // those are compared with the builder's fields.
                    switch (znx::ClassifyConnKey(key)) {
                    case znx::TConnKey::Password:
                        QCOMPARE(builder.edPassword->text(), v);
                        break;
                    case znx::TConnKey::Server:
                        QCOMPARE(builder.edServer->text(), v);
                        break;
                    case znx::TConnKey::User:
                        QCOMPARE(builder.edUser->text(), v);
                        break;
                    default:
                        break;
                    }
                }
                // Composed again, the runner reads the same password.
                for (const auto& [key, value] : znx::ParseAdoConnectionString(builder.ConnectionString().toStdString()))
                    if (znx::ClassifyConnKey(key) == znx::TConnKey::Password)
                        QCOMPARE(QString::fromStdString(value), builder.edPassword->text());
                // The connection test fails (a closed port) and says so without the password.
                ModalDriver boxes;
                // Each case has its own driver, so the test's box is always at index 0.
                boxes.ThenClick("OK");
                builder.btnTest->click();
                QTRY_VERIFY(boxes.AllDone());
                QVERIFY2(!znx::test::ShowsSecret(boxes.Texts().value(0).toStdString(), c),
                         qPrintable(boxes.Texts().value(0)));
            } else {
                // The dialog cannot build from it: an error box without the
                // password, and the typed string kept for mending.
                TConnEditForm form;
                // Build is pressed with an unparsable string, which must give one error box free
                // of the secret and leave the typed text in place.
                form.SetConnectionString(text);
                ModalDriver boxes;
                boxes.ThenClick("OK");
                form.btnBuild->click();
                QTRY_VERIFY(boxes.AllDone());
                QVERIFY2(!znx::test::ShowsSecret(boxes.Texts().value(0).toStdString(), c),
                         qPrintable(boxes.Texts().value(0)));
                QCOMPARE(form.edConnString->text(), text);
            }
        }
    }
};

QTEST_MAIN(TestData)
#include "tst_data.moc"
