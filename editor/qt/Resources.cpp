/*
 * Hands out the editor's bundled images, program icon and form font, registering the compiled-in
 * resource file before any image is read. It also installs Czech catalogues from Qt's translations
 * folder, plus a translator that answers QScintilla's context-menu texts with QLineEdit's
 * translations.
 */
#include "editor/qt/Resources.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

// Q_INIT_RESOURCE has to be used outside any namespace, so the call is wrapped here at file scope.
static void InitPlanoraQrc() { Q_INIT_RESOURCE(planora); }

namespace znx::editor {

void InitEditorResources() {
    // Each image getter calls this first, so the flag makes repeated calls return at once while an
    // image still loads when start-up did not register the resources.
    static bool done = false;
    if (done) return;
    done = true;
    InitPlanoraQrc();
}

QIcon ProgramIcon() {
    InitEditorResources();
    return QIcon(QStringLiteral(":/planora/planora.xpm"));
}

QPixmap NewImage() {
    InitEditorResources();
    return QPixmap(QStringLiteral(":/planora/new.xpm"));
}
QPixmap OpenImage() {
    InitEditorResources();
    return QPixmap(QStringLiteral(":/planora/open.xpm"));
}
QPixmap DeleteImage() {
    InitEditorResources();
    return QPixmap(QStringLiteral(":/planora/delete.xpm"));
}

namespace {

// QScintilla's catalogue translates its commands but not the editor's
// context menu; its entries are the text fields' own (Undo ... Select All),
// so they take the text fields' translations.
class TEditorMenuTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    // Reporting non-empty keeps Qt from skipping this translator as one with nothing to offer.
    bool isEmpty() const override { return false; }
    QString translate(const char* Context, const char* Source, const char* Disambiguation, int N) const override {
        // Any context other than QsciScintilla gets an empty string, which lets the other
        // installed translators answer.
        if (qstrcmp(Context, "QsciScintilla") != 0) return {};
        return QCoreApplication::translate("QLineEdit", Source, Disambiguation, N);
    }
};

} // namespace

int InstallCzechTranslations() {
    // -1 means not yet run; later calls return the first count without installing anything again.
    static int installed = -1;
    if (installed >= 0) return installed;
    installed = 0;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase_cs", "qscintilla_cs"}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        // A catalogue that fails to load or install is deleted at once rather than left as a child
        // of the application; e.g. with only qtbase_cs present the result is 1.
        if (translator->load(QString::fromLatin1(catalogue), folder) && QCoreApplication::installTranslator(translator))
            ++installed;
        else
            delete translator;
    }
    // The menu translator is added only when at least one catalogue went in.
    if (installed > 0) QCoreApplication::installTranslator(new TEditorMenuTranslator(QCoreApplication::instance()));
    return installed;
}

QFont FormFont() {
    QFont font;
    const QString family = QStringLiteral("MS Sans Serif");
    // The family check ignores case; without a match the default QFont keeps the desktop's family
    // and only the size changes.
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) font.setFamily(family);
    font.setPointSize(8);
    return font;
}

} // namespace znx::editor
