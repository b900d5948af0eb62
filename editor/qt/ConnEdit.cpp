/*
 * Lets the user give a database connection either as a data link file or as a typed connection
 * string, and builds the typed form in a second dialog. EditConnectionString runs TConnEditForm.
 * Its SetConnectionString sends the incoming text to the combo box or the line edit by its "FILE
 * NAME=" prefix, and the radio buttons choose which of the two ConnectionString reads back. A file
 * named without a slash is resolved against DataLinkFolder. The build button hands the typed text
 * to TConnBuildForm, which parses it into fields, keeps keywords it does not show, can test the
 * connection and composes the string again on OK.
 */
#include "editor/qt/ConnEdit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <exception>

#include "editor/core/ConnBuild.h"
#include "editor/qt/Dialogs.h"
#include "editor/qt/Resources.h"
#include "platform/connstring.h"
#include "platform/dataaccess.h"

namespace znx::editor {
namespace {

// Incoming text is matched against this prefix without regard to letter case, but results are
// always written in this spelling.
const QString FileNamePrefix = QStringLiteral("FILE NAME=");

QString Cz(const char* utf8) { return QString::fromUtf8(utf8); }

// The dialog's "OK" (the default button) and "Storno", named for the tests.
void AddOkCancel(QDialog* dialog, QDialogButtonBox* buttons, QPushButton*& ok, QPushButton*& cancel) {
    ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    cancel = buttons->addButton(Cz("Storno"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("btnCancel");
    // Both dialogs accept and reject through the button box's signals, so the roles given above
    // decide what each button does.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

} // namespace

QString DataLinkFolder() {
    // An unset or empty XDG_DATA_HOME falls back to the home folder; with home /home/u the result
    // is /home/u/.local/share/znx/datalinks.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/znx/datalinks");
}

// The dialog lives only for this call; any result but Accepted, including closing the window,
// returns Current untouched.
QString EditConnectionString(const QString& Current, QWidget* Parent) {
    TConnEditForm form(Parent);
    form.SetConnectionString(Current);
    if (form.exec() == QDialog::Accepted) return form.ConnectionString();
    return Current;
}

// ------------------------------------------------------------ TConnEditForm

TConnEditForm::TConnEditForm(QWidget* Parent) : QDialog(Parent) {
    setObjectName("ConnEditForm");
    setWindowTitle(Cz("Připojovací řetězec"));
    setFont(FormFont());

    // Both radio buttons have the group box as parent, which makes them mutually exclusive.
    auto* group = new QGroupBox(Cz("Zdroj připojení"), this);
    group->setObjectName("SourceOfConnection");
    rbDataLink = new QRadioButton(Cz("Použít soubor s &datovým propojením:"), group);
    rbDataLink->setObjectName("rbDataLink");
    cbDataLink = new QComboBox(group);
    cbDataLink->setObjectName("cbDataLink");
    cbDataLink->setEditable(true);
    // NoInsert keeps typed names out of the list; the edit text alone carries a name that is not
    // one of the folder's files.
    cbDataLink->setInsertPolicy(QComboBox::NoInsert);
    cbDataLink->setMinimumWidth(300);
    btnBrowse = new QPushButton(Cz("P&rocházet..."), group);
    btnBrowse->setObjectName("btnBrowse");
    rbConnString = new QRadioButton(Cz("Použít &připojovací řetězec:"), group);
    rbConnString->setObjectName("rbConnString");
    edConnString = new QLineEdit(group);
    edConnString->setObjectName("edConnString");
    btnBuild = new QPushButton(Cz("&Sestavit..."), group);
    btnBuild->setObjectName("btnBuild");

    auto* grid = new QGridLayout(group);
    grid->addWidget(rbDataLink, 0, 0, 1, 2);
    grid->addWidget(cbDataLink, 1, 0);
    grid->addWidget(btnBrowse, 1, 1);
    grid->addWidget(rbConnString, 2, 0, 1, 2);
    grid->addWidget(edConnString, 3, 0);
    grid->addWidget(btnBuild, 3, 1);
    grid->setColumnStretch(0, 1);

    auto* buttons = new QDialogButtonBox(this);
    AddOkCancel(this, buttons, btnOK, btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);

    // The data link files of the folder, by name.
    QDir folder(DataLinkFolder());
    // Both letter cases of the extension are matched, only readable plain files are listed, and
    // they are sorted by name; a missing folder gives an empty list.
    const QStringList files =
        folder.entryList({QStringLiteral("*.udl"), QStringLiteral("*.UDL")}, QDir::Files | QDir::Readable, QDir::Name);
    cbDataLink->addItems(files);
    // No entry is preselected, so a fresh dialog names no file until SetConnectionString or the
    // user does.
    cbDataLink->setCurrentIndex(-1);
    cbDataLink->setEditText(QString());

    connect(rbDataLink, &QRadioButton::toggled, this, &TConnEditForm::UpdateEnabled);
    connect(rbConnString, &QRadioButton::toggled, this, &TConnEditForm::UpdateEnabled);
    connect(btnBrowse, &QPushButton::clicked, this, &TConnEditForm::BrowseClick);
    connect(btnBuild, &QPushButton::clicked, this, &TConnEditForm::BuildClick);
    // The typed string is the default source; the explicit call below sets the enabled states
    // whether or not a toggle signal fired.
    rbConnString->setChecked(true);
    UpdateEnabled();
}

void TConnEditForm::UpdateEnabled() {
    // Exactly one source is editable at a time: the data link combo with its browse button, or the
    // string field with its build button.
    bool link = rbDataLink->isChecked();
    cbDataLink->setEnabled(link);
    btnBrowse->setEnabled(link);
    edConnString->setEnabled(!link);
    btnBuild->setEnabled(!link);
}

void TConnEditForm::SetConnectionString(const QString& Text) {
    // Example: with the folder /h/znx/datalinks, "file name=/h/znx/datalinks/a.udl" shows "a.udl"
    // and checks rbDataLink, while "Provider=x" goes to the string field.
    if (Text.startsWith(FileNamePrefix, Qt::CaseInsensitive)) {
        QString file = Text.mid(FileNamePrefix.size());
        QFileInfo info(file);
        // A file of the data-link folder is shown by its name alone.
        if (info.isAbsolute() && QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(DataLinkFolder()))
            file = info.fileName();
        cbDataLink->setEditText(file);
        rbDataLink->setChecked(true);
    } else {
        edConnString->setText(Text);
        rbConnString->setChecked(true);
    }
    UpdateEnabled();
}

QString TConnEditForm::ConnectionString() const {
    // With the string source chosen, the typed text is returned as it stands, even when empty.
    if (!rbDataLink->isChecked()) return edConnString->text();
    QString file = cbDataLink->currentText().trimmed();
    if (file.isEmpty()) return QString();
    // A name without a slash is a file of the data-link folder, so "a.udl" becomes the prefix, the
    // folder and "/a.udl"; a path with a slash is made absolute against the current working
    // directory.
    if (!file.contains('/'))
        file = DataLinkFolder() + '/' + file;
    else
        file = QFileInfo(file).absoluteFilePath();
    return FileNamePrefix + file;
}

void TConnEditForm::BrowseClick() {
    QString start = cbDataLink->currentText().trimmed();
    // The file dialog opens in the data-link folder unless the text is already a path; a bare name
    // is appended so the dialog can preselect it.
    if (start.isEmpty() || !start.contains('/')) start = DataLinkFolder() + '/' + start;
    QString file = QFileDialog::getOpenFileName(this, Cz("Vyberte soubor s datovým propojením"), start,
                                                Cz("Datová propojení (*.udl);;Všechny soubory (*)"));
    // Going through SetConnectionString shortens a file of the folder to its name and switches the
    // source to the data link.
    if (!file.isEmpty()) SetConnectionString(FileNamePrefix + file);
}

void TConnEditForm::BuildClick() {
    TConnBuildForm builder(this);
    try {
        builder.SetConnectionString(edConnString->text());
    } catch (const TConnStringError& e) {
        // The typed string stays as it is, for the user to mend.
        ShowErrorBox(ToQ(e.Message()), this);
        return;
    }
    // A cancelled builder leaves the typed string unchanged.
    if (builder.exec() == QDialog::Accepted) edConnString->setText(builder.ConnectionString());
}

// ------------------------------------------------------------ TConnBuildForm

TConnBuildForm::TConnBuildForm(QWidget* Parent) : QDialog(Parent) {
    setObjectName("ConnBuildForm");
    setWindowTitle(Cz("Sestavení připojovacího řetězce"));
    setFont(FormFont());

    edServer = new QLineEdit(this);
    edServer->setObjectName("edServer");
    edServer->setPlaceholderText(Cz("server, server\\instance nebo server,port"));
    // The item order fixes the index meaning used by UpdateEnabled, SetConnectionString and
    // ConnectionString: 0 is login by name and password, 1 is integrated.
    cbAuthentication = new QComboBox(this);
    cbAuthentication->setObjectName("cbAuthentication");
    cbAuthentication->addItem(Cz("Přihlášení SQL Serveru (jméno a heslo)"));
    cbAuthentication->addItem(Cz("Integrované přihlášení systému"));
    edUser = new QLineEdit(this);
    edUser->setObjectName("edUser");
    edPassword = new QLineEdit(this);
    edPassword->setObjectName("edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    cbDatabase = new QComboBox(this);
    cbDatabase->setObjectName("cbDatabase");
    cbDatabase->setEditable(true);
    cbDatabase->setInsertPolicy(QComboBox::NoInsert);
    btnTest = new QPushButton(Cz("&Test připojení"), this); // "&Ověření:" has the O
    btnTest->setObjectName("btnTest");

    auto* form = new QFormLayout;
    form->addRow(Cz("&Server:"), edServer);
    form->addRow(Cz("&Ověření:"), cbAuthentication);
    form->addRow(Cz("&Uživatel:"), edUser);
    form->addRow(Cz("&Heslo:"), edPassword);
    form->addRow(Cz("&Databáze:"), cbDatabase);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(btnTest, QDialogButtonBox::ActionRole);
    AddOkCancel(this, buttons, btnOK, btnCancel);
    connect(btnTest, &QPushButton::clicked, this, &TConnBuildForm::TestClick);
    connect(cbAuthentication, &QComboBox::currentIndexChanged, this, &TConnBuildForm::UpdateEnabled);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(420);
    UpdateEnabled();
}

void TConnBuildForm::UpdateEnabled() {
    // With integrated login the name and password fields are disabled, but their text is kept and
    // ConnectionString still reads it.
    bool login = cbAuthentication->currentIndex() == 0;
    edUser->setEnabled(login);
    edPassword->setEnabled(login);
}

void TConnBuildForm::SetConnectionString(const QString& Text) {
    // The text is parsed before any widget is touched, so a parse error thrown here leaves every
    // field as it was.
    const TConnBuildFields fields = BuildFieldsOf(FromQ(Text));
    edServer->setText(ToQ(fields.Server));
    cbDatabase->setEditText(ToQ(fields.Database));
    edUser->setText(ToQ(fields.User));
    edPassword->setText(ToQ(fields.Password));
    // Keywords with no field on the form are held here so that ConnectionString writes them back
    // unchanged.
    FOther = fields.Other;
    cbAuthentication->setCurrentIndex(fields.Integrated ? 1 : 0);
    UpdateEnabled();
}

QString TConnBuildForm::ConnectionString() const {
    // The string is rebuilt from the fields as they stand, plus the kept keywords.
    TConnBuildFields fields;
    fields.Server = FromQ(edServer->text());
    fields.Integrated = cbAuthentication->currentIndex() == 1;
    fields.User = FromQ(edUser->text());
    fields.Password = FromQ(edPassword->text());
    fields.Database = FromQ(cbDatabase->currentText());
    fields.Other = FOther;
    return ToQ(ConnectionStringOf(fields));
}

void TConnBuildForm::TestClick() {
    // The typed database is saved first because clearing the combo box below empties its edit
    // text.
    const QString database = cbDatabase->currentText();
    try {
        TDataConnection connection;
        // The test uses the string built from the current fields, not the one the builder was
        // opened with.
        connection.ConnectionString = FromQ(ConnectionString());
        connection.Open();
        QStringList names;
        for (const std::string& name : connection.ListCatalogs()) names << ToQ(name);
        connection.Close();
        cbDatabase->clear();
        cbDatabase->addItems(names);
        cbDatabase->setEditText(database);
        // Example: catalogs A and B give the list "A, B"; no catalogs give "žádné".
        LastTestAnswer = Cz("Připojení k serveru proběhlo úspěšně. Databáze na serveru: %1.")
                             .arg(names.isEmpty() ? Cz("žádné") : names.join(QStringLiteral(", ")));
        ShowPlainMessage(LastTestAnswer, this);
    } catch (const std::exception& e) {
        LastTestAnswer = Cz("Připojení k serveru se nezdařilo: %1").arg(ToQ(e.what()));
        ShowErrorBox(LastTestAnswer, this);
    }
}

} // namespace znx::editor
