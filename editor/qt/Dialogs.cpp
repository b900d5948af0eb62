// Small helpers of the editor: the application title, the message boxes and
// the conversion between the system code page and Qt's strings.

#include "editor/qt/Dialogs.h"

#include "platform/text.h"

#include <QAbstractButton>
#include <QFont>
#include <QMessageBox>
#include <QPushButton>

namespace znx::editor {

// The literal's UTF-8 is converted to the system code page by SysText and decoded back by ToQ, the
// path every fixed text takes.
QString SysQ(const char* Utf8) { return ToQ(znx::SysText(Utf8)); }

QString ApplicationTitle() { return SysQ("Manažer činností"); }

// The style hint lets Qt pick another sans serif where this family is missing.
QFont DialogFont() {
    QFont Font(QStringLiteral("MS Sans Serif"));
    Font.setStyleHint(QFont::SansSerif);
    Font.setPointSize(8);
    return Font;
}

void ShowErrorBox(const QString& Message, QWidget* Parent) {
    QString Text = Message;
    // Example: "Chyba" becomes "Chyba."; an empty message gets no full stop.
    if (!Text.isEmpty() && !Text.endsWith(QLatin1Char('.'))) Text += QLatin1Char('.');
    QMessageBox Box(QMessageBox::Critical, ApplicationTitle(), Text, QMessageBox::Ok, Parent);
    Box.setObjectName(QString::fromLatin1(ErrorBoxName));
    Box.exec();
}

bool ConfirmYesNo(const QString& Text, QWidget* Parent) {
    // NoButton leaves the box without standard buttons, so the Yes and No added below are its only
    // buttons.
    QMessageBox Box(QMessageBox::Question, QStringLiteral("Confirm"), Text, QMessageBox::NoButton, Parent);
    Box.setObjectName(QString::fromLatin1(ConfirmBoxName));
    QPushButton* Yes = Box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* No = Box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    Yes->setObjectName(QStringLiteral("Yes"));
    No->setObjectName(QStringLiteral("No"));
    Box.setDefaultButton(Yes);
    Box.setEscapeButton(No); // Esc and the close box answer No
    Box.exec();
    // After Esc or the close box the clicked button is No, because No is the escape button, so
    // only a real Yes returns true.
    return Box.clickedButton() == Yes;
}

void ShowPlainMessage(const QString& Text, QWidget* Parent) {
    QMessageBox Box(QMessageBox::NoIcon, ApplicationTitle(), Text, QMessageBox::Ok, Parent);
    Box.setObjectName(QString::fromLatin1(PlainMessageBoxName));
    Box.exec();
}

QString ToQ(const std::string& Text) {
    // The size is passed explicitly, so the whole string is decoded, embedded zero bytes included.
    return QString::fromLocal8Bit(Text.data(), static_cast<qsizetype>(Text.size()));
}

std::string FromQ(const QString& Text) {
    const QByteArray Bytes = Text.toLocal8Bit();
    return std::string(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
}

// Order is kept, and each entry goes through ToQ; the result is reserved to its final size first.
QStringList ToQList(const std::vector<std::string>& List) {
    QStringList Result;
    Result.reserve(static_cast<qsizetype>(List.size()));
    for (const std::string& Text : List) Result.append(ToQ(Text));
    return Result;
}

std::vector<std::string> FromQList(const QStringList& List) {
    std::vector<std::string> Result;
    Result.reserve(static_cast<std::size_t>(List.size()));
    for (const QString& Text : List) Result.push_back(FromQ(Text));
    return Result;
}

} // namespace znx::editor
