/*
 * Keeps a TUrlLink holding the address, its kind and the handlers found, and shows the label as a
 * link or as plain text by what that link reports as active. Each setter that can change activity
 * calls UpdateLook; Loaded fills in the handlers through DefaultHandlerFor, and a left-button
 * release inside the label runs Click, which emits clicked and then opens Target through
 * ShellOpen.
 */
#include "editor/qt/URLLabel.h"

#include <QMouseEvent>
#include <QUrl>

#include "editor/qt/Shell.h"

namespace znx::editor {

TURLLabel::TURLLabel(QWidget* Owner) : QLabel(Owner) {
    // Both fonts start as the label's own font, the link one underlined, until the form sets its
    // own.
    FLinkFont = font();
    FLinkFont.setUnderline(true);
    FPassiveFont = font();
    // "&" is an ordinary character of the caption.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    // The kind starts as ultHTML until SetlabelType changes it.
    FLink.labelType = ultHTML;
}

TURLLabel::~TURLLabel() = default;

QString TURLLabel::InetAddr() const { return QString::fromStdString(FLink.InetAddr); }

void TURLLabel::SetInetAddr(const QString& Value) {
    FLink.InetAddr = Value.toStdString();
    UpdateLook();
}
void TURLLabel::SetlabelType(TUrlLabelType Value) {
    FLink.labelType = Value;
    UpdateLook();
}
void TURLLabel::SetHidePassive(bool Value) {
    FHidePassive = Value;
    UpdateLook();
}

void TURLLabel::Loaded() {
    // The desktop's handlers: web pages by http, or only when that has none,
    // by https; mail by mailto.
    FLink.DetectHandlers([](const std::string& Ext) {
        // Maps the extension the link asks about to a scheme: ".html" to http, ".htm" to https,
        // anything else to mailto.
        const char* mime = Ext == ".html"  ? "x-scheme-handler/http"
                           : Ext == ".htm" ? "x-scheme-handler/https"
                                           : "x-scheme-handler/mailto";
        return DefaultHandlerFor(QString::fromLatin1(mime)).toStdString();
    });
    UpdateLook();
}

TUrlLabelType TURLLabel::DetectedType(const QString& Address) { return TUrlLink::DetectedType(Address.toStdString()); }

TUrlLabelType TURLLabel::EffectiveType() const { return FLink.EffectiveType(); }

bool TURLLabel::IsActive() const { return FLink.IsActive(); }

QString TURLLabel::Target() const { return QString::fromStdString(FLink.Target()); }

void TURLLabel::UpdateLook() {
    if (IsActive()) {
        QFont f = FLinkFont;
        // An active label turns blue with a hand cursor and is shown again even if HidePassive hid
        // it earlier.
        setFont(f);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        setPalette(p);
        setCursor(Qt::PointingHandCursor);
        setVisible(true);
    } else {
        setFont(FPassiveFont);
        // A default QPalette drops the blue; the label is hidden only with HidePassive, otherwise
        // it stays visible as plain text.
        setPalette(QPalette());
        unsetCursor();
        if (FHidePassive) setVisible(false);
    }
}

void TURLLabel::Click() {
    emit clicked();
    // A hidden or inactive label still emits clicked but opens nothing.
    if (!isHidden() && IsActive()) ShellOpen(QUrl(Target(), QUrl::TolerantMode)); // outcome ignored
}

void TURLLabel::mouseReleaseEvent(QMouseEvent* Event) {
    QLabel::mouseReleaseEvent(Event);
    // The release must fall inside the label, so pressing and then dragging off cancels the click.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) Click();
}

} // namespace znx::editor
