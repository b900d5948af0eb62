// The about box, the version numbers the executable carries, and the link label.
#include <QFile>
#include <cstring>
#include <elf.h>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>

#include "editor/qt/Shell.h"
#include "editor/qt/URLLabel.h"
#include "editor/core/VersionInfo.h"
#include "editor/qt/about.h"
#include "platform/process.h"
#include "tests/editor/support/EditorTest.h"

using namespace znx::editor;
using namespace znx::editor::test;

namespace {

// Handlers registered for these MIME types (the stand-in of the desktop).
QStringList g_registered;
// URLs handed to the opener installed in initTestCase, recorded instead of launched.
QList<QUrl> g_opened;

// Replaces the set of MIME types that have a handler. The handler query then names a desktop file
// for a listed type and returns an empty string for any other.
void Register(QStringList mimeTypes) {
    g_registered = std::move(mimeTypes);
    SetHandlerQuery(
        [](const QString& mime) { return g_registered.contains(mime) ? QString("browser.desktop") : QString(); });
}

// The four numbers this test binary carries, formatted as a.b.c.d for comparisons.
QString BuiltVersion() {
    uint16_t a, b, c, d;
    BuiltVersionNumbers(a, b, c, d);
    return QString("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d);
}

// A minimal ELF file of either class whose one note segment (or note
// section) carries 2.5.7.9 after an unrelated note.
template <typename Ehdr, typename Phdr, typename Shdr>
QByteArray SyntheticElf(unsigned char elfClass, bool asSection) {
    // Each note is three 32-bit words (name size including its NUL, description size, type), then
    // the name and the description, each padded with zeros to a multiple of 4 bytes. "ZNX" takes 4
    // bytes, so its name needs no padding.
    QByteArray notes;
    auto note = [&notes](const char* name, uint32_t type, QByteArray desc) {
        uint32_t h[3] = {uint32_t(std::strlen(name) + 1), uint32_t(desc.size()), type};
        notes.append(reinterpret_cast<const char*>(h), sizeof h);
        QByteArray n(name, int(std::strlen(name)) + 1);
        while (n.size() % 4) n.append('\0');
        notes.append(n);
        while (desc.size() % 4) desc.append('\0');
        notes.append(desc);
    };
    // An unrelated note comes first, so the reader must step over it by its padded sizes to reach
    // the version note.
    note("GNU", 3, QByteArray(20, '\x11'));
    const uint16_t v[4] = {2, 5, 7, 9};
    // The four 16-bit numbers make an 8-byte description, stored in the host's byte order.
    note("ZNX", 1, QByteArray(reinterpret_cast<const char*>(v), 8));
    Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = elfClass;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    // The note data starts after room for both one section header and one program header, so its
    // offset is the same in both variants. With 64-bit types that is 64 + 64 + 56 = 184, and with
    // 32-bit types 52 + 40 + 32 = 124.
    const uint64_t tableAt = sizeof(Ehdr), notesAt = sizeof(Ehdr) + sizeof(Shdr) + sizeof(Phdr);
    QByteArray table;
    // Only one table is filled in, and the other's count stays 0. The slot left over is
    // zero-filled, so the notes start at notesAt in either case.
    if (asSection) {
        Shdr sh{};
        sh.sh_type = SHT_NOTE;
        sh.sh_offset = notesAt;
        sh.sh_size = uint32_t(notes.size());
        eh.e_shoff = tableAt;
        eh.e_shnum = 1;
        eh.e_shentsize = sizeof(Shdr);
        table = QByteArray(reinterpret_cast<const char*>(&sh), sizeof sh) + QByteArray(sizeof(Phdr), '\0');
    } else {
        Phdr ph{};
        ph.p_type = PT_NOTE;
        ph.p_offset = notesAt;
        ph.p_filesz = uint32_t(notes.size());
        eh.e_phoff = tableAt;
        eh.e_phnum = 1;
        eh.e_phentsize = sizeof(Phdr);
        table = QByteArray(reinterpret_cast<const char*>(&ph), sizeof ph) + QByteArray(sizeof(Shdr), '\0');
    }
    // Header, table slot and notes are concatenated in exactly the order the offsets above assume.
    return QByteArray(reinterpret_cast<const char*>(&eh), sizeof eh) + table + notes;
}

} // namespace

// The about box, version reading from executables, and TURLLabel link behaviour, with the
// desktop's handlers and URL opening replaced by the hooks above.
class TestAbout : public QObject {
    Q_OBJECT

private slots:
    // The opener records each URL and reports success, so no browser is ever started.
    void initTestCase() {
        SetUrlOpener([](const QUrl& url) {
            g_opened << url;
            return true;
        });
    }
    // Each test starts with no opened URLs and no registered handlers, unless it registers its
    // own.
    void init() {
        g_opened.clear();
        Register({});
    }
    // Resets both hooks to empty so they do not outlive this test case.
    void cleanupTestCase() {
        SetUrlOpener({});
        SetHandlerQuery({});
    }

    // Needs PLANORA_PATH set to the built program. The version read from that file must equal the
    // numbers carried by this test and the ZNX_VERSION_* macros the build passes.
    void versionOfThePlanoraExecutable() {
        const QByteArray planora = qgetenv("PLANORA_PATH");
        QVERIFY2(!planora.isEmpty(), "PLANORA_PATH names the built planora");
        uint16_t major = 0, minor = 0, release = 0, build = 0;
        QVERIFY(GetFileVersionNumbers(planora.toStdString(), major, minor, release, build));
        QCOMPARE(QString("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build), BuiltVersion());
        QCOMPARE(TFormAbout::VersionLine(planora.toStdString()), "Verze " + BuiltVersion());
        // The project's version as the build passes it.
        QCOMPARE(BuiltVersion(), QString("%1.%2.%3.%4")
                                     .arg(ZNX_VERSION_MAJOR)
                                     .arg(ZNX_VERSION_MINOR)
                                     .arg(ZNX_VERSION_PATCH)
                                     .arg(ZNX_VERSION_TWEAK));
    }

    // The header-only row is 7 identifying bytes plus 57 zeros, the 64 bytes of a 64-bit ELF
    // header with no tables. The wild row fills bytes 32 to 63 with 0xFF, which covers e_phoff
    // through e_shstrndx, so every offset and count points far past the file.
    void filesWithoutVersion_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("not an executable\n");
        QTest::newRow("ELF header only") << QByteArray("\x7f"
                                                       "ELF\x02\x01\x01",
                                                       7) +
                                                QByteArray(57, '\0');
        QTest::newRow("ELF with wild offsets") << QByteArray("\x7f"
                                                             "ELF\x02\x01\x01",
                                                             7) +
                                                      QByteArray(25, '\0') + QByteArray(32, '\xff');
    }
    void filesWithoutVersion() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.path() + "/prog";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // The numbers start at 9 so the sum check proves a failed read sets all four to zero.
        uint16_t a = 9, b = 9, c = 9, d = 9;
        QVERIFY(!GetFileVersionNumbers(path.toStdString(), a, b, c, d));
        QCOMPARE(a + b + c + d, 0);
        QCOMPARE(TFormAbout::VersionLine(path.toStdString()), QString("Verze 0.0.0.0"));
        // A file that does not exist also reports failure.
        QVERIFY(!GetFileVersionNumbers((dir.path() + "/missing").toStdString(), a, b, c, d));
    }

    // Every combination of ELF class with a segment or a section, each carrying 2.5.7.9.
    void syntheticExecutables_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("64-bit segment") << SyntheticElf<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>(ELFCLASS64, false);
        QTest::newRow("64-bit section") << SyntheticElf<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>(ELFCLASS64, true);
        QTest::newRow("32-bit segment") << SyntheticElf<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>(ELFCLASS32, false);
        QTest::newRow("32-bit section") << SyntheticElf<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>(ELFCLASS32, true);
    }
    void syntheticExecutables() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.path() + "/prog";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        QCOMPARE(TFormAbout::VersionLine(path.toStdString()), QString("Verze 2.5.7.9"));
        // Cut inside the version note: no numbers, no crash.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Dropping the last 6 bytes cuts into the 8-byte version description, which sits at the
        // end of the file.
        f.write(content.left(content.size() - 6));
        f.close();
        QCOMPARE(TFormAbout::VersionLine(path.toStdString()), QString("Verze 0.0.0.0"));
    }

    // Runs the system strip tool on a copy, with up to 60 seconds to finish. The version must
    // still be found after all symbols and debug data are removed.
    void strippedExecutableKeepsItsVersion() {
        QTemporaryDir dir;
        const QString copy = dir.path() + "/planora";
        QVERIFY(QFile::copy(QString::fromLocal8Bit(qgetenv("PLANORA_PATH")), copy));
        QProcess strip;
        strip.start("strip", {"--strip-all", copy});
        QVERIFY(strip.waitForFinished(60000));
        QCOMPARE(strip.exitCode(), 0);
        QCOMPARE(TFormAbout::VersionLine(copy.toStdString()), "Verze " + BuiltVersion());
    }

    void aboutBox() {
        Register({"x-scheme-handler/http"});
        TFormAbout box;
        QCOMPARE(box.windowTitle(), Cz("O programu"));
        QCOMPARE(box.size(), QSize(331, 210));
        // Equal minimum and maximum sizes mean the box cannot be resized.
        QCOMPARE(box.minimumSize(), box.maximumSize());
        QCOMPARE(box.labelBuild->objectName(), QString("labelBuild"));
        QCOMPARE(box.URLLabel2->objectName(), QString("URLLabel2"));
        // The running program's own numbers: the test carries the same note.
        QCOMPARE(box.labelBuild->text(), "Verze " + BuiltVersion());
        QVERIFY(box.labelBuild->width() >= box.labelBuild->sizeHint().width());
        QCOMPARE(box.Label1->text(), Cz("Manažer plánovaných činností"));
        QVERIFY(box.Label1->font().bold());
        QCOMPARE(box.Label1->font().pointSize(), 12);
        QCOMPARE(box.Bevel1->geometry(), QRect(8, 8, 313, 153));
        QCOMPARE(box.Image1->geometry(), QRect(32, 24, 32, 32));
        QVERIFY(!box.Image1->pixmap().isNull());
        QCOMPARE(box.Button1->text(), QString("OK"));
        QCOMPARE(box.Button1->geometry(), QRect(127, 176, 75, 25));
        QVERIFY(box.Button1->isDefault());
        QCOMPARE(box.URLLabel2->toolTip(), Cz("Zobrazí webovou stránku výrobce"));
        QCOMPARE(box.URLLabel2->InetAddr(), MakerWebAddress());
        QVERIFY(!box.URLLabel2->InetAddr().contains("://"));
        // Plain text format keeps & from being treated as markup.
        QVERIFY(box.URLLabel2->text().contains("&")); // shown as an ordinary character
        QCOMPARE(box.URLLabel2->textFormat(), Qt::PlainText);
        QVERIFY(box.URLLabel2->HtmlHandlerFound());
        QVERIFY(box.URLLabel2->font().underline());
        QCOMPARE(box.URLLabel2->cursor().shape(), Qt::PointingHandCursor);
    }

    // A key of 0 means the OK button is clicked instead of a key being pressed.
    void enterAndEscCloseTheBox_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
        QTest::newRow("click") << 0;
    }
    void enterAndEscCloseTheBox() {
        QFETCH(int, key);
        TFormAbout box;
        ModalDriver boxes;
        // The driver runs this step once exec shows the box as the active modal window. Each way
        // of closing it must end exec with Rejected.
        boxes.Then([key](QWidget* w) {
            auto* about = qobject_cast<TFormAbout*>(w);
            QVERIFY(about);
            if (key)
                QTest::keyClick(about->Button1, Qt::Key(key));
            else
                about->Button1->click();
        });
        QCOMPARE(box.exec(), int(QDialog::Rejected));
        QVERIFY(boxes.AllDone());
    }

    void linkClickOpensMakerPage() {
        Register({"x-scheme-handler/https"}); // https alone counts as a web handler
        TFormAbout box;
        box.show();
        QSignalSpy clicked(box.URLLabel2, &TURLLabel::clicked);
        QTest::mouseClick(box.URLLabel2, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(g_opened, QList<QUrl>{QUrl("http://" + MakerWebAddress())});
    }

    // With a mail handler but no web handler, the web link is passive: still visible, not
    // underlined and with no cursor of its own. A click still emits clicked, but nothing is
    // opened.
    void noWebHandler() {
        Register({"x-scheme-handler/mailto"});
        TFormAbout box;
        box.show();
        TURLLabel* link = box.URLLabel2;
        QVERIFY(!link->HtmlHandlerFound());
        QVERIFY(link->MailHandlerFound());
        QVERIFY(!link->IsActive());
        QVERIFY(link->isVisible());
        QVERIFY(!link->font().underline());
        QVERIFY(!link->testAttribute(Qt::WA_SetCursor));
        QSignalSpy clicked(link, &TURLLabel::clicked);
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1); // the handler runs, nothing opens
        QVERIFY(g_opened.isEmpty());
    }

    void detectedType_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("type");
        QTest::newRow("empty") << "" << int(ultHTML);
        QTest::newRow("http:") << "http://a@b" << int(ultHTML);
        QTest::newRow("www.") << "www.x@y" << int(ultHTML);
        QTest::newRow("mail") << "info@znx.example" << int(ultMAIL);
        QTest::newRow("bare") << "znx.example" << int(ultHTML);
        QTest::newRow("case-sensitive HTTP:") << "HTTP:x@y" << int(ultMAIL);
        QTest::newRow("case-sensitive WWW.") << "WWW.x@y" << int(ultMAIL);
    }
    void detectedType() {
        QFETCH(QString, address);
        QFETCH(int, type);
        QCOMPARE(int(TURLLabel::DetectedType(address)), type);
    }

    void targets_data() {
        QTest::addColumn<int>("labelType");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("handlers");
        QTest::addColumn<QString>("opened"); // empty: nothing opens
        const QStringList web{"x-scheme-handler/http"}, mail{"x-scheme-handler/mailto"};
        QTest::newRow("bare address") << int(ultHTML) << "www.znx.example" << web << "http://www.znx.example";
        QTest::newRow("http:// kept") << int(ultHTML) << "http://znx.example/a" << web << "http://znx.example/a";
        QTest::newRow("HTTP:// kept") << int(ultHTML) << "HTTP://znx.example" << web << "HTTP://znx.example";
        QTest::newRow("https gets http:// in front")
            << int(ultHTML) << "https://znx.example" << web << "http://https://znx.example";
        QTest::newRow("auto mail") << int(ultAUTO) << "info@znx.example" << mail << "mailto:info@znx.example";
        QTest::newRow("auto mailto: kept")
            << int(ultAUTO) << "MAILTO:info@znx.example" << mail << "MAILTO:info@znx.example";
        QTest::newRow("auto mail without handler") << int(ultAUTO) << "info@znx.example" << web << "";
        QTest::newRow("mail type") << int(ultMAIL) << "www.znx.example" << mail << "mailto:www.znx.example";
        QTest::newRow("web without handler") << int(ultHTML) << "www.znx.example" << mail << "";
        QTest::newRow("empty address") << int(ultHTML) << "" << web << "";
    }
    void targets() {
        QFETCH(int, labelType);
        QFETCH(QString, address);
        QFETCH(QStringList, handlers);
        QFETCH(QString, opened);
        Register(handlers);
        QWidget form;
        auto* link = new TURLLabel(&form);
        link->setText("odkaz");
        link->SetlabelType(TUrlLabelType(labelType));
        link->SetInetAddr(address);
        // Loaded applies the type, the address and the handler lookup together, before the checks
        // below.
        link->Loaded();
        form.show();
        QCOMPARE(link->IsActive(), !opened.isEmpty());
        QCOMPARE(link->cursor().shape(), opened.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        link->Click();
        if (opened.isEmpty())
            QVERIFY(g_opened.isEmpty());
        else
            QCOMPARE(g_opened, QList<QUrl>{QUrl(opened, QUrl::TolerantMode)});
    }

    // With hide-passive set, the link hides whenever it turns inactive and shows again when it
    // becomes active. Clearing an address while hide-passive is off leaves it visible. A new link
    // font takes effect only at the next change that refreshes the look, here SetInetAddr.
    void hidePassiveAndLookFollowsSettings() {
        Register({"x-scheme-handler/http"});
        QWidget form;
        auto* link = new TURLLabel(&form);
        link->SetHidePassive(true);
        link->SetInetAddr("www.znx.example");
        link->Loaded();
        form.show();
        QVERIFY(link->isVisible());
        link->SetlabelType(ultMAIL); // no mail handler: passive and hidden
        QVERIFY(!link->IsActive());
        QVERIFY(link->isHidden());
        link->Click();
        QVERIFY(g_opened.isEmpty());
        link->SetlabelType(ultHTML);
        QVERIFY(link->isVisible());
        link->SetHidePassive(false);
        link->SetInetAddr("");
        QVERIFY(link->isVisible()); // inactive, keeps its visibility
        QVERIFY(!link->font().underline());
        // Setting a font does not change the look until the next update.
        QFont big = link->LinkFont();
        big.setPointSize(20);
        link->SetLinkFont(big);
        QVERIFY(link->font().pointSize() != 20);
        link->SetInetAddr("www.znx.example");
        QCOMPARE(link->font().pointSize(), 20);
    }

    // PATH points at an empty folder so xdg-mime cannot be found and mimeapps.list is read
    // directly. The other XDG folders point at a missing path so only this one file counts. The
    // first entry of a default list wins, spaces around = are accepted, and an entry under Added
    // Associations is not a default.
    void handlersFromMimeAppsList() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("config"));
        WriteText(dir.path() + "/config/mimeapps.list",
                  "[Added Associations]\nx-scheme-handler/mailto=other.desktop;\n\n"
                  "[Default Applications]\nx-scheme-handler/http=firefox-esr.desktop;chromium.desktop;\n"
                  "text/html = firefox-esr.desktop\n");
        QString http, html, mail;
        {
            ScopedEnv env;
            env.Set("PATH", Local(dir.path())); // no xdg-mime: the lists are read directly
            env.Set("XDG_CONFIG_HOME", Local(dir.path() + "/config"));
            env.Set("XDG_CONFIG_DIRS", Local(dir.path() + "/none"));
            env.Set("XDG_DATA_HOME", Local(dir.path() + "/none"));
            env.Set("XDG_DATA_DIRS", Local(dir.path() + "/none"));
            http = DesktopDefaultHandler("x-scheme-handler/http");
            html = DesktopDefaultHandler("text/html");
            mail = DesktopDefaultHandler("x-scheme-handler/mailto");
        }
        QCOMPARE(http, QString("firefox-esr.desktop"));
        QCOMPARE(html, QString("firefox-esr.desktop"));
        QCOMPARE(mail, QString()); // only added, not a default
    }
};

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
