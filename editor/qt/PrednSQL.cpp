// The predefined commands dialog: the six templates of the core, offered in a
// small list.

#include "editor/qt/PrednSQL.h"

#include "editor/core/Templates.h"
#include "editor/qt/Dialogs.h"

#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

namespace znx::editor {

int PredefinedSQLCount() { return TemplateCount(); }

QStringList PredefinedSQLLines(int Index) {
    QStringList Lines;
    for (const std::string& Line : TemplateLines(Index)) Lines.append(ToQ(Line));
    return Lines;
}

TFormPrednSQL::TFormPrednSQL(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FormPrednSQL"));
    setWindowTitle(SysQ("Přednastevené příkazy SQL"));
    setFont(DialogFont());
    setFixedSize(344, 264);

    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    ListBox->setGeometry(8, 8, 329, 201);
    ListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox->setSortingEnabled(false);
    ListBox->setUniformItemSizes(true);
    for (int Index = 0; Index < TemplateCount(); ++Index) {
        auto* Item = new QListWidgetItem(ToQ(TemplateCaption(Index)), ListBox);
        Item->setSizeHint(QSize(0, 13));
    }
    // A double click in the list confirms the selected entry, as OK does.
    ListBox->viewport()->installEventFilter(this);

    Button1 = new QPushButton(SysQ("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(168, 224, 75, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    Button2 = new QPushButton(SysQ("Storno"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(256, 224, 75, 25);
    Button2->setAutoDefault(false);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
    ListBox->setFocus();
}

void TFormPrednSQL::FormCreate() { ListBox->setCurrentRow(0); }

void TFormPrednSQL::ListBoxDblClick() { accept(); }

bool TFormPrednSQL::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ListBox->viewport() && Event->type() == QEvent::MouseButtonDblClick) {
        // The list first takes the click (it selects the entry under the mouse).
        QMetaObject::invokeMethod(
            this, [this] { ListBoxDblClick(); }, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(Watched, Event);
}

QStringList TFormPrednSQL::SelectedLines() const {
    const QList<QListWidgetItem*> Selected = ListBox->selectedItems();
    if (Selected.isEmpty()) return {};
    return PredefinedSQLLines(ListBox->row(Selected.first()));
}

void TFormPrednSQL::done(int Result) {
    // OK with no entry selected (the selection can be cleared with Ctrl+click)
    // would confirm nothing: the dialog stays open instead.
    if (Result == QDialog::Accepted && ListBox->selectedItems().isEmpty()) return;
    QDialog::done(Result);
}

void TFormPrednSQL::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        Event->accept(); // Esc does not close this dialog
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool SelectPredefinedSQL(QStringList& Lines) {
    TFormPrednSQL Form;
    if (Form.exec() != QDialog::Accepted) return false;
    Lines.append(Form.SelectedLines());
    return true;
}

} // namespace znx::editor
