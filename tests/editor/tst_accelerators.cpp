// The Qt view in Czech: Qt's and QScintilla's own texts come from their Czech
// translations, and every window gives each accelerator a letter of its own
// (the two menus the original window gives N are the one exception).

#include "editor/qt/ConnEdit.h"
#include "editor/qt/EditPlan.h"
#include "editor/qt/NastPlan.h"
#include "editor/qt/Resources.h"
#include "editor/qt/data.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace znx::editor;

namespace {

// The accelerator letter of a caption ("&Server:" gives "s"), or empty.
QString Accelerator(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return caption[i + 1].toLower();
    }
    return {};
}

// Captions of the window's buttons and labels, by accelerator letter.
QMap<QString, QStringList> AcceleratorsOf(QWidget* window) {
    QMap<QString, QStringList> letters;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (QString a = Accelerator(button->text()); !a.isEmpty()) letters[a] << button->text();
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->textFormat() != Qt::RichText)
            if (QString a = Accelerator(label->text()); !a.isEmpty()) letters[a] << label->text();
    return letters;
}

void ExpectDistinct(QWidget* window) {
    const QMap<QString, QStringList> letters = AcceleratorsOf(window);
    for (auto it = letters.begin(); it != letters.end(); ++it)
        QVERIFY2(it.value().size() == 1, qPrintable(window->objectName() + ": " + it.value().join(" | ")));
}

} // namespace

class TestAccelerators : public QObject {
    Q_OBJECT

private slots:
    void czechTranslationsOfQtAndQScintilla() {
        QCOMPARE(InstallCzechTranslations(), 2);
        QCOMPARE(InstallCzechTranslations(), 2); // once only
        // The folder dialog and the text fields' context menus.
        for (const auto& [context, text] :
             {std::pair{"QFileDialog", "Look in:"}, std::pair{"QLineEdit", "&Undo"},
              std::pair{"QLineEdit", "Select All"}, std::pair{"QsciCommand", "Redo last command"},
              std::pair{"QsciScintilla", "&Undo"}, std::pair{"QsciScintilla", "Select All"}}) {
            const QString translated = QCoreApplication::translate(context, text);
            QVERIFY2(!translated.isEmpty() && translated != QLatin1String(text),
                     qPrintable(QString(context) + " " + text));
        }
        // The SQL editor's context menu says what the text fields' menus say.
        QCOMPARE(QCoreApplication::translate("QsciScintilla", "Cu&t"),
                 QCoreApplication::translate("QLineEdit", "Cu&t"));
    }

    void connectionDialogsHaveDistinctLetters() {
        TConnBuildForm builder;
        builder.setObjectName("ConnBuildForm");
        QCOMPARE(Accelerator(builder.btnTest->text()), QStringLiteral("t"));
        ExpectDistinct(&builder);
        TConnEditForm edit;
        ExpectDistinct(&edit);
        TFormEditPlan task;
        ExpectDistinct(&task);
    }

    void mainWindowMenus() {
        QTemporaryDir dir;
        TFormNastPlan form(dir.path() + "/vykonar.ini");
        // Within each menu the items have letters of their own.
        QStringList menuLetters;
        for (QAction* menu : form.MainMenu1->actions()) {
            menuLetters << Accelerator(menu->text());
            QStringList items;
            for (QAction* item : menu->menu()->actions())
                if (!item->isSeparator()) items << Accelerator(item->text());
            QCOMPARE(QSet<QString>(items.begin(), items.end()).size(), items.size());
        }
        // The menu bar: as the original window has it, "Či&nnosti" and
        // "&Nastavení" both on N.
        QCOMPARE(menuLetters, (QStringList{"n", "n", "v"}));
        // The list's context menu: the runner's command line.
        QVERIFY(form.ListView->actions().contains(form.actKopirujPrikaz));
        QCOMPARE(form.actKopirujPrikaz->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    }
};

QTEST_MAIN(TestAccelerators)
#include "tst_accelerators.moc"
