// The task editor dialog: one task's name, command text, kind, targets and
// time-out, filled in by the caller and handed back on OK.

#include "editor/qt/EditPlan.h"

#include "editor/core/EditPlanModel.h"
#include "editor/core/SqlTokenizer.h"
#include "editor/qt/Dialogs.h"
#include "editor/qt/PrednSQL.h"
#include "editor/qt/data.h"
#include "platform/error.h"
#include "storage/TaskFile.h"

#include <Qsci/qscilexercustom.h>
#include <Qsci/qsciscintilla.h>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>

#include <exception>
#include <limits>

namespace znx::editor {

namespace {

// The SQL lexer of the editor: the core's tokenizer of the server's dialect,
// so both views highlight alike. Style numbers follow the stock SQL lexer's.
class TTransactSqlLexer : public QsciLexerCustom {
public:
    enum : int {
        Default = 0,
        Comment = 1,
        Number = 4,
        Keyword = 5,
        DoubleQuotedString = 6,
        SingleQuotedString = 7,
        Operator = 10,
        Identifier = 11
    };

    using QsciLexerCustom::QsciLexerCustom;

    // Style descriptions are non-empty only for the eight values of the enum; SetUpMemo relies on
    // that to find the styles in use.
    const char* language() const override { return "Transact-SQL"; }

    QString description(int Style) const override {
        switch (Style) {
        case Default:
            return QStringLiteral("Default");
        case Comment:
            return QStringLiteral("Comment");
        case Number:
            return QStringLiteral("Number");
        case Keyword:
            return QStringLiteral("Keyword");
        case DoubleQuotedString:
            return QStringLiteral("Double-quoted string");
        case SingleQuotedString:
            return QStringLiteral("Single-quoted string");
        case Operator:
            return QStringLiteral("Operator");
        case Identifier:
            return QStringLiteral("Identifier");
        default:
            return {};
        }
    }

    const char* keywords(int Set) const override {
        // Set 1 supplies the keywords and set 5 the dialect's functions; every other set has no
        // words.
        if (Set == 1) return TransactSqlKeywords();
        if (Set == 5) // functions of the dialect: shown as plain text, but known
            return TransactSqlFunctions();
        return nullptr;
    }

    // The texts are short: every change restyles the whole text, so a comment
    // opened or closed anywhere is seen at once.
    void styleText(int, int) override {
        QsciScintilla* Editor = editor();
        if (!Editor) return;
        // The editor is in UTF-8 mode, so its positions are byte offsets, which is why the text is
        // tokenized as UTF-8 bytes.
        const QByteArray Bytes = Editor->text().toUtf8();
        startStyling(0);
        // setStyling advances from the last styled position, so the tokens are applied as
        // consecutive runs starting at offset 0.
        for (const TSqlToken& Token : TokenizeSql(std::string_view(Bytes.constData(), size_t(Bytes.size()))))
            setStyling(static_cast<int>(Token.Length), StyleOf(Token, Bytes));
    }

private:
    // A string's style is chosen by its first byte: "x" in double quotes gives DoubleQuotedString,
    // 'x' gives SingleQuotedString; plain text falls back to Default.
    static int StyleOf(const TSqlToken& Token, const QByteArray& Bytes) {
        switch (Token.Kind) {
        case TSqlTokenKind::Comment:
            return Comment;
        case TSqlTokenKind::String:
            return Bytes.at(static_cast<qsizetype>(Token.Offset)) == '"' ? DoubleQuotedString : SingleQuotedString;
        case TSqlTokenKind::Number:
            return Number;
        case TSqlTokenKind::Symbol:
            return Operator;
        case TSqlTokenKind::Keyword:
            return Keyword;
        case TSqlTokenKind::Identifier:
            return Identifier;
        case TSqlTokenKind::Text:
            break;
        }
        return Default;
    }
};

// The command text editor: Esc is left to the dialog (it presses "Storno").
class TMemoSQL : public QsciScintilla {
public:
    using QsciScintilla::QsciScintilla;

protected:
    void keyPressEvent(QKeyEvent* Event) override {
        // While an autocompletion list or a call tip is open, Esc still goes to the editor to
        // close it; otherwise the ignored event passes to the dialog.
        if (Event->key() == Qt::Key_Escape && !isListActive() && !isCallTipActive()) {
            Event->ignore();
            return;
        }
        QsciScintilla::keyPressEvent(Event);
    }
};

// Any 32-bit integer, and nothing else: a sign alone or an empty field are
// left while typing (they read as 0).
class TIntegerValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& Input, int&) const override {
        const QString Text = Input.trimmed();
        // Blank input and a lone sign count as intermediate so the user can keep typing; any
        // non-ASCII character is rejected before the text is converted for TimeoutInputAllowed.
        if (Text.isEmpty() || Text == QLatin1String("-") || Text == QLatin1String("+")) return Intermediate;
        for (const QChar C : Text)
            if (C.unicode() >= 128) return Invalid;
        return TimeoutInputAllowed(Text.toStdString()) ? Acceptable : Invalid;
    }
};

QFont EditorFont() {
    QFont Font(QStringLiteral("Courier New"));
    Font.setStyleHint(QFont::TypeWriter);
    Font.setPointSize(10);
    // When Courier New resolves to a proportional font, the system's fixed font is used instead,
    // still at 10 points.
    if (!QFontInfo(Font).fixedPitch()) {
        Font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        Font.setPointSize(10);
    }
    return Font;
}

void SetUpMemo(QsciScintilla* Memo, QWidget* Owner) {
    // The lexer is parented to the editor, which owns and deletes it.
    auto* Lexer = new TTransactSqlLexer(Memo);
    // Paper and ink come from the owner's palette, so the editor follows the current colour theme.
    const QPalette& Palette = Owner->palette();
    const QColor Paper = Palette.color(QPalette::Base);
    const QColor Ink = Palette.color(QPalette::Text);
    const QFont Plain = EditorFont();
    QFont Bold = Plain;
    Bold.setBold(true);
    QFont Italic = Plain;
    Italic.setItalic(true);

    Lexer->setDefaultPaper(Paper);
    Lexer->setDefaultColor(Ink);
    Lexer->setDefaultFont(Plain);
    // Every style the lexer describes first gets the plain palette look, so a style without its
    // own setting below looks like ordinary text.
    for (int Style = 0; Style <= QsciScintillaBase::STYLE_MAX; ++Style) {
        if (Lexer->description(Style).isEmpty()) continue;
        Lexer->setPaper(Paper, Style);
        Lexer->setColor(Ink, Style);
        Lexer->setFont(Plain, Style);
    }
    const QColor Olive(0x80, 0x80, 0x00), Navy(0x00, 0x00, 0x80), Purple(0x80, 0x00, 0x80), Blue(0x00, 0x00, 0xff);
    Lexer->setColor(Olive, TTransactSqlLexer::Comment);
    Lexer->setFont(Italic, TTransactSqlLexer::Comment);
    Lexer->setColor(Navy, TTransactSqlLexer::Number);
    Lexer->setColor(Purple, TTransactSqlLexer::SingleQuotedString);
    Lexer->setColor(Purple, TTransactSqlLexer::DoubleQuotedString);
    Lexer->setColor(Blue, TTransactSqlLexer::Operator);
    // Keywords differ only by weight, and identifiers keep the plain ink.
    Lexer->setFont(Bold, TTransactSqlLexer::Keyword);

    Memo->setLexer(Lexer);
    Memo->setFont(Plain);
    Memo->setPaper(Paper);
    Memo->setColor(Ink);
    // UTF-8 mode matches the byte offsets the lexer styles by.
    Memo->setUtf8(true);
#ifdef _WIN32
    // SetSqlLines ends every line with the end-of-line sequence chosen here.
    Memo->setEolMode(QsciScintilla::EolWindows);
#else
    Memo->setEolMode(QsciScintilla::EolUnix);
#endif
    // Tab stops at columns 3 and 5 and on in steps of two.
    Memo->setTabWidth(2);
    Memo->setIndentationsUseTabs(true);
    Memo->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    // All three margins are closed, so there are no line numbers, markers or fold marks.
    Memo->setMarginWidth(0, 0);
    Memo->setMarginWidth(1, 0);
    Memo->setMarginWidth(2, 0);
    Memo->setMarginLineNumbers(0, false);
    Memo->setFolding(QsciScintilla::NoFoldStyle);
    Memo->setWrapMode(QsciScintilla::WrapNone);
    // The horizontal scroll bar only when a line is wider than the editor.
    Memo->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
    // With tracking on, the scroll width starts at 1 and grows to the widest line displayed.
    Memo->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
    Memo->viewport()->setCursor(Qt::IBeamCursor);
    Memo->setFrameShape(QFrame::StyledPanel);
}

QLabel* MakeLabel(QWidget* Parent, const char* Name, const char* Caption, int Left, int Top) {
    auto* Label = new QLabel(SysQ(Caption), Parent);
    Label->setObjectName(QString::fromLatin1(Name));
    // Labels are placed at fixed coordinates and sized to their caption; the caption passes
    // through SysQ.
    Label->move(Left, Top);
    Label->adjustSize();
    return Label;
}

QPushButton* MakeButton(QWidget* Parent, const char* Name, const char* Caption, QRect Place) {
    auto* Button = new QPushButton(SysQ(Caption), Parent);
    Button->setObjectName(QString::fromLatin1(Name));
    Button->setGeometry(Place);
    // No button of this dialog is pressed by Enter.
    Button->setAutoDefault(false);
    Button->setDefault(false);
    return Button;
}

// Runs one button's work; an error is shown in the standard error box and the
// dialog stays open.
template <typename Work>
void Guarded(QWidget* Parent, Work&& Body) {
    try {
        Body();
    } catch (const znx::Error& Failure) {
        ShowErrorBox(ToQ(Failure.what()), Parent);
    } catch (const std::exception& Failure) {
        ShowErrorBox(ToQ(Failure.what()), Parent);
    }
}

SelectDirectoryFunction& CurrentSelectDirectory() {
    // Empty until SetSelectDirectoryFunction sets it; while empty, SpeedButton1Click falls back to
    // SelectDirectoryStandard.
    static SelectDirectoryFunction Function;
    return Function;
}

// The folder dialog: a typed folder that does not exist yet is created after
// a question.
class TSelectDirectoryDialog : public QFileDialog {
public:
    explicit TSelectDirectoryDialog(QWidget* Parent) : QFileDialog(Parent) {
        setObjectName(QStringLiteral("SelectDirectory"));
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, true);
        setOption(QFileDialog::DontUseNativeDialog, true);
        setAcceptMode(QFileDialog::AcceptOpen);
    }

    void accept() override {
        const QStringList Chosen = selectedFiles();
        // The create-folder check runs only for a single selection; any other count goes straight
        // to the base accept.
        if (Chosen.size() == 1) {
            const QString Path = QDir::cleanPath(QFileInfo(Chosen.first()).absoluteFilePath());
            const QFileInfo Info(Path);
            if (!Info.exists()) {
                const QString Question =
                    SysQ("Složka \"%1\" neexistuje. Chcete ji vytvořit?").arg(QDir::toNativeSeparators(Path));
                // Answering No, or a failed mkpath, returns without accepting, so the dialog stays
                // open on the typed path.
                if (!ConfirmYesNo(Question, this)) return;
                // mkpath also creates missing parent folders.
                if (!QDir().mkpath(Path)) {
                    ShowErrorBox(SysQ("Složku \"%1\" nelze vytvořit").arg(QDir::toNativeSeparators(Path)), this);
                    return;
                }
                // After creation the dialog is pointed at the new folder (for /data/new: directory
                // /data, selection /data/new), so the base accept finds an existing folder.
                setDirectory(QFileInfo(Path).absolutePath());
                selectFile(Path);
            }
        }
        QFileDialog::accept();
    }
};

} // namespace

QString StripControlChars(const QString& Text) {
    const QByteArray Bytes = Text.toUtf8();
    // The text goes through UTF-8 to the core's byte-level function and is decoded back from
    // UTF-8.
    return QString::fromStdString(StripControlChars(std::string_view(Bytes.constData(), size_t(Bytes.size()))));
}

void SetSelectDirectoryFunction(SelectDirectoryFunction Function) { CurrentSelectDirectory() = std::move(Function); }

bool SelectDirectoryStandard(QWidget* Parent, QString& Folder) {
    TSelectDirectoryDialog Dialog(Parent);
    // Folder is written only on success; a cancel or an empty selection leaves it untouched.
    if (Dialog.exec() != QDialog::Accepted) return false;
    const QStringList Chosen = Dialog.selectedFiles();
    if (Chosen.isEmpty()) return false;
    Folder = QDir::toNativeSeparators(QFileInfo(Chosen.first()).absoluteFilePath());
    return true;
}

QStringList KindKeywords() {
    QStringList Keywords;
    // One keyword per task kind, in the order of the choice indexes used by ComboProgram.
    for (int Index = 0; Index < static_cast<int>(znx::TaskKinds().size()); ++Index)
        Keywords.append(QString::fromStdString(KeywordOfChoice(Index)));
    return Keywords;
}

TFormEditPlan::TFormEditPlan(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FormEditPlan"));
    setWindowTitle(SysQ("Plánovaná činnost"));
    setFont(DialogFont());
    // The dialog has a fixed size and every control sits at absolute coordinates.
    setFixedSize(512, 440);

    Label1 = MakeLabel(this, "Label1", "Název plánované činnosti", 16, 8);
    EditNazev = new QLineEdit(this);
    EditNazev->setObjectName(QStringLiteral("EditNazev"));
    EditNazev->setGeometry(16, 24, 481, 21);
    // Lifts QLineEdit's default limit of 32767 characters from the task name.
    EditNazev->setMaxLength(std::numeric_limits<int>::max());
    Label1->setBuddy(EditNazev);

    Label2 = MakeLabel(this, "Label2", "SQL příkaz", 16, 56);
    Button5 = MakeButton(this, "Button5", "Přednastavené příkazy", QRect(360, 54, 137, 17));

    MemoSQL = new TMemoSQL(this);
    MemoSQL->setObjectName(QStringLiteral("MemoSQL"));
    MemoSQL->setGeometry(16, 72, 481, 169);
    SetUpMemo(MemoSQL, this);

    Label5 = MakeLabel(this, "Label5", "Program,", 16, 252);
    ComboProgram = new QComboBox(this);
    ComboProgram->setObjectName(QStringLiteral("ComboProgram"));
    ComboProgram->setGeometry(72, 248, 425, 21);
    ComboProgram->setEditable(false);

    Label3 = MakeLabel(this, "Label3", "Databáze nebo složka s daty, pro které se příkaz provede", 16, 272);
    ListBoxCatalog = new QListWidget(this);
    ListBoxCatalog->setObjectName(QStringLiteral("ListBoxCatalog"));
    ListBoxCatalog->setGeometry(16, 288, 305, 113);
    ListBoxCatalog->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBoxCatalog->setSortingEnabled(false);

    GroupBoxCS = new QGroupBox(SysQ("Seznam databází"), this);
    GroupBoxCS->setObjectName(QStringLiteral("GroupBoxCS"));
    GroupBoxCS->setGeometry(328, 288, 177, 97);
    ComboCatalog = new QComboBox(GroupBoxCS);
    ComboCatalog->setObjectName(QStringLiteral("ComboCatalog"));
    ComboCatalog->setGeometry(16, 20, 145, 21);
    ComboCatalog->setEditable(true);
    ComboCatalog->setInsertPolicy(QComboBox::NoInsert);
    Button3 = MakeButton(GroupBoxCS, "Button3", "Přidat", QRect(16, 48, 65, 25));
    Button4 = MakeButton(GroupBoxCS, "Button4", "Ubrat", QRect(96, 48, 65, 25));

    // This group takes the same place as GroupBoxCS; ApplyKindRule decides which of them is
    // visible.
    GroupBoxPX = new QGroupBox(SysQ("Složka s daty"), this);
    GroupBoxPX->setObjectName(QStringLiteral("GroupBoxPX"));
    GroupBoxPX->setGeometry(328, 288, 177, 97);
    EditData = new QLineEdit(GroupBoxPX);
    EditData->setObjectName(QStringLiteral("EditData"));
    EditData->setGeometry(8, 20, 137, 21);
    SpeedButton1 = new QToolButton(GroupBoxPX);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("..."));
    SpeedButton1->setToolTip(SysQ("Výběr složky s daty"));
    SpeedButton1->setGeometry(144, 20, 23, 22);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    Button6 = MakeButton(GroupBoxPX, "Button6", "Přidat", QRect(16, 56, 65, 25));
    Button7 = MakeButton(GroupBoxPX, "Button7", "Ubrat", QRect(96, 56, 65, 25));

    Label4 = MakeLabel(this, "Label4", "Timeout", 16, 416);
    TimeoutEdit = new QLineEdit(this);
    TimeoutEdit->setObjectName(QStringLiteral("TimeoutEdit"));
    TimeoutEdit->setGeometry(72, 408, 81, 21);
    TimeoutEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TimeoutEdit->setValidator(new TIntegerValidator(TimeoutEdit));
    Label4->setBuddy(TimeoutEdit);

    Button1 = MakeButton(this, "Button1", "OK", QRect(336, 400, 75, 25));
    Button2 = MakeButton(this, "Button2", "Storno", QRect(424, 400, 75, 25));

    // OK goes through accept into done, where FormCloseQuery can still keep the dialog open.
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, [this] { Guarded(this, [this] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { Guarded(this, [this] { Button4Click(); }); });
    // Both remove buttons run the same handler, which removes the selected entry of the one target
    // list.
    connect(Button7, &QPushButton::clicked, this, [this] { Guarded(this, [this] { Button4Click(); }); });
    connect(Button5, &QPushButton::clicked, this, [this] { Guarded(this, [this] { Button5Click(); }); });
    connect(Button6, &QPushButton::clicked, this, [this] { Guarded(this, [this] { Button6Click(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { Guarded(this, [this] { SpeedButton1Click(); }); });

    // Tab order: as the controls stand on the form.
    setTabOrder(EditNazev, Button5);
    setTabOrder(Button5, MemoSQL);
    setTabOrder(MemoSQL, ComboProgram);
    setTabOrder(ComboProgram, ListBoxCatalog);
    setTabOrder(ListBoxCatalog, ComboCatalog);
    setTabOrder(ComboCatalog, Button3);
    setTabOrder(Button3, Button4);
    setTabOrder(Button4, EditData);
    setTabOrder(EditData, Button6);
    setTabOrder(Button6, Button7);
    setTabOrder(Button7, TimeoutEdit);
    setTabOrder(TimeoutEdit, Button1);
    setTabOrder(Button1, Button2);

    // FormCreate fills ComboProgram before the signal is connected, so filling it does not run
    // ApplyKindRule midway; the rule is then applied once explicitly.
    FormCreate();
    connect(ComboProgram, &QComboBox::currentIndexChanged, this, [this] { ApplyKindRule(); });
    ApplyKindRule();
    EditNazev->setFocus();
}

void TFormEditPlan::FormCreate() {
    ComboProgram->clear();
    // The choice texts of the kind table, in the order of their choices.
    for (const std::string& Text : KindChoiceTexts()) ComboProgram->addItem(ToQ(Text));
    ComboProgram->setCurrentIndex(0);

    ComboCatalog->clear();
    const TMainData* Data = MainData();
    // Catalogs are offered only when the main data exists, the server is installed and a catalog
    // list is present; otherwise the combo stays empty with empty edit text.
    if (Data && Data->ServerInstalled && Data->Catalogs) {
        ComboCatalog->addItems(ToQList(*Data->Catalogs));
        if (ComboCatalog->count() > 0) ComboCatalog->setCurrentIndex(0);
    }
    if (ComboCatalog->count() == 0) ComboCatalog->setEditText(QString());
}

void TFormEditPlan::ApplyKindRule() {
    const TKindVisibility Shown = KindRule(ComboProgram->currentIndex());
    GroupBoxPX->setVisible(Shown.Folders);
    GroupBoxCS->setVisible(Shown.Databases);
    ListBoxCatalog->setVisible(Shown.Targets);
    Label3->setVisible(Shown.Targets);
}

// The kind rule is applied again when the dialog is shown and each time it becomes the active
// window.
void TFormEditPlan::showEvent(QShowEvent* Event) {
    ApplyKindRule();
    QDialog::showEvent(Event);
}

void TFormEditPlan::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::ActivationChange && isActiveWindow()) ApplyKindRule();
    QDialog::changeEvent(Event);
}

QStringList TFormEditPlan::SqlLines() const {
    const QByteArray Text = MemoSQL->text().toUtf8();
    QStringList Lines;
    // The line split is left to the core's SqlLinesOfText over the UTF-8 text; each line is
    // decoded back from UTF-8.
    for (const std::string& Line : SqlLinesOfText(std::string_view(Text.constData(), size_t(Text.size()))))
        Lines.append(QString::fromStdString(Line));
    return Lines;
}

void TFormEditPlan::SetSqlLines(const QStringList& Lines) {
    QString Text;
    const QString Eol = MemoSQL->eolMode() == QsciScintilla::EolWindows ? QStringLiteral("\r\n") : QStringLiteral("\n");
    // Every line, the last included, gets the end-of-line sequence: ["a", "b"] in Unix mode gives
    // "a\nb\n".
    for (const QString& Line : Lines) Text += Line + Eol;
    MemoSQL->setText(Text);
}

// The trimmed text is converted by the core's TimeoutOfText.
int TFormEditPlan::TimeoutValue() const { return TimeoutOfText(TimeoutEdit->text().trimmed().toStdString()); }

QStringList TFormEditPlan::Targets() const {
    QStringList Entries;
    for (int Row = 0; Row < ListBoxCatalog->count(); ++Row) Entries.append(ListBoxCatalog->item(Row)->text());
    return Entries;
}

void TFormEditPlan::done(int Result) {
    // Every close, whether OK, Storno, Esc or the close box, passes here; returning early keeps
    // the dialog open.
    if (!FormCloseQuery(Result)) return;
    QDialog::done(Result);
}

bool TFormEditPlan::FormCloseQuery(int Result) {
    // Closing without OK is always allowed; only OK is checked against the name and command lines.
    if (Result != QDialog::Accepted) return true;
    TStrings Lines;
    for (const QString& Line : SqlLines()) Lines.push_back(Line.toStdString());
    if (MayClose(EditNazev->text().toStdString(), Lines)) return true;
    // When MayClose refuses, the core's message is shown and the dialog stays open for the user to
    // complete.
    ShowPlainMessage(ToQ(IncompleteMessage()), this);
    return false;
}

void TFormEditPlan::Button3Click() {
    // The database of the box's list that is chosen; typed text that names no
    // entry of the list is not used, and nothing chosen adds nothing.
    TStrings Entries;
    for (int Row = 0; Row < ComboCatalog->count(); ++Row) Entries.push_back(ComboCatalog->itemText(Row).toStdString());
    const int Index =
        CatalogEntryToAdd(Entries, ComboCatalog->currentIndex(), ComboCatalog->currentText().toStdString());
    if (Index >= 0) ListBoxCatalog->addItem(ComboCatalog->itemText(Index));
}

void TFormEditPlan::Button4Click() {
    // The question comes before the selection check, so with nothing selected a Yes removes
    // nothing.
    if (!ConfirmYesNo(ToQ(DeleteQuestion()), this)) return;
    const QList<QListWidgetItem*> Selected = ListBoxCatalog->selectedItems();
    if (Selected.isEmpty()) return;
    // Single selection mode means at most one item is selected; it is taken out of the list and
    // deleted.
    delete ListBoxCatalog->takeItem(ListBoxCatalog->row(Selected.first()));
}

void TFormEditPlan::Button5Click() {
    QStringList Lines;
    // The command text is replaced only when a predefined command was chosen.
    if (SelectPredefinedSQL(Lines)) SetSqlLines(Lines);
}

void TFormEditPlan::Button6Click() {
    const QString Path = EditData->text();
    // The folder text is added as typed, and only when FolderToAdd accepts it.
    if (FolderToAdd(Path.toStdString())) ListBoxCatalog->addItem(Path);
}

void TFormEditPlan::SpeedButton1Click() {
    QString Folder;
    const SelectDirectoryFunction& Custom = CurrentSelectDirectory();
    // A function set through SetSelectDirectoryFunction takes the place of the standard folder
    // dialog; the field changes only on success.
    const bool Chosen = Custom ? Custom(this, Folder) : SelectDirectoryStandard(this, Folder);
    if (Chosen) EditData->setText(Folder);
}

bool ExecuteEditPlan(QString& TaskName, QString& TypeKeyword, QStringList& SqlLines, int& Timeout,
                     QStringList& Targets) {
    // All five parameters are in and out: the form is filled from them, and they are overwritten
    // only when the user confirms with OK.
    TFormEditPlan Form;
    Form.EditNazev->setText(TaskName);
    Form.SetSqlLines(SqlLines);
    Form.ListBoxCatalog->addItems(Targets);
    // The timeout is shown in decimal and read back through TimeoutValue on OK.
    Form.TimeoutEdit->setText(QString::number(Timeout));
    // The keyword is compared exactly, letter case included; any other text
    // leaves the first choice.
    Form.ComboProgram->setCurrentIndex(ChoiceOfKeyword(TypeKeyword.toStdString()));
    Form.EditNazev->setFocus();

    if (Form.exec() != QDialog::Accepted) return false;

    TaskName = Form.EditNazev->text();
    Timeout = Form.TimeoutValue();
    SqlLines = Form.SqlLines();
    Targets = Form.Targets();
    // The kind goes back as the keyword of the chosen entry, so a keyword that matched no choice
    // comes back as the first choice's keyword.
    TypeKeyword = QString::fromStdString(KeywordOfChoice(Form.ComboProgram->currentIndex()));
    return true;
}

} // namespace znx::editor
