#pragma once
// Helpers of the editor's Qt tests: temporary folders with task files, and
// the one driver that answers the modal boxes a command opens.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>

#include "tests/support/TestSupport.h"

namespace znx::editor::test {

using znx::test::ScopedEnv;

// A path or value as this system's environment and file names hold it.
inline std::string Local(const QString& text) { return text.toLocal8Bit().toStdString(); }

inline QString Cz(const char* utf8) { return QString::fromUtf8(utf8); }

// Writes the text with CR LF line ends, as the editor writes its files.
inline void WriteText(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
    QByteArray bytes = text.toUtf8();
    bytes.replace("\r\n", "\n");
    bytes.replace("\n", "\r\n");
    file.write(bytes);
}

inline QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

// Every visible text of a box: a message box's text, else its labels.
inline QString BoxText(QWidget* box) {
    if (auto* mb = qobject_cast<QMessageBox*>(box)) return mb->text();
    QStringList parts;
    for (QLabel* label : box->findChildren<QLabel*>())
        if (!label->text().isEmpty()) parts << label->text();
    return parts.join('\n');
}

// The box's button with exactly this text; else one whose text without
// its accelerator mark is this text ("OK" finds "&OK"); else null.
inline QAbstractButton* ButtonWithText(QWidget* box, const QString& text) {
    const QList<QAbstractButton*> buttons = box->findChildren<QAbstractButton*>();
    for (QAbstractButton* b : buttons)
        if (b->text() == text) return b;
    if (!text.contains('&'))
        for (QAbstractButton* b : buttons)
            if (QString(b->text()).remove('&') == text) return b;
    return nullptr;
}

// Sends each character as a key event carrying its text (keyClicks aborts
// on non-ASCII text in this Qt); a character of ASCII carries its key code too.
inline void TypeText(QWidget* target, const QString& text) {
    for (QChar c : text) {
        const int key = c.unicode() < 128 ? c.toUpper().unicode() : static_cast<int>(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

inline void PressKey(QWidget* target, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Rejects a dialog, closes any other window.
inline void Dismiss(QWidget* w) {
    if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
    else
        w->close();
}

// What an answered message box showed.
struct BoxSeen {
    bool Opened = false;
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Buttons;
};

// Answers modal widgets in the order they appear. Each step gets the modal
// widget (its caption, text and buttons can be checked) and must close it;
// a step may add further steps. A modal widget that appears when no step is
// left is recorded and rejected, so a test never hangs on an unexpected box.
// A step named for a window (Expect, Answer) is a fault when another window
// comes in its place; a window still open five seconds after its step is a
// fault and is closed. MODAL_CHECK fails the test on any of these (and on an
// unexpected box, or a step still waiting); faults no check has taken fail
// the test when the driver ends.
class ModalDriver {
public:
    using Step = std::function<void(QWidget*)>;
    static constexpr qint64 StayOpenMs = 5000;

    ModalDriver() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;
    ~ModalDriver() {
        timer_.stop();
        const QString faults = TakeFaults();
        if (!faults.isEmpty() && !QTest::currentTestFailed()) QTest::qFail(qPrintable(faults), __FILE__, __LINE__);
    }

    void Then(Step step) { steps_.push_back(std::move(step)); }

    // A step for the modal window of this object name and class.
    template <typename T = QWidget>
    void Expect(const QString& name, std::function<void(T*)> body) {
        Then([this, name, body](QWidget* w) {
            T* typed = qobject_cast<T*>(w);
            if (w->objectName() != name || !typed) {
                Fault(QString("window %1 (%2) came instead of %3")
                          .arg(w->objectName(), w->metaObject()->className(), name));
                Dismiss(w);
                return;
            }
            body(typed);
        });
    }

    // Answers the message box of this object name with the button of this
    // text, recording what the box showed.
    void Answer(const QString& name, const QString& button, std::shared_ptr<BoxSeen> seen = {}) {
        Expect<QMessageBox>(name, [this, button, seen](QMessageBox* box) {
            if (seen) {
                seen->Opened = true;
                seen->Title = box->windowTitle();
                seen->Text = box->text();
                seen->Icon = box->icon();
                for (QAbstractButton* b : box->buttons()) seen->Buttons << b->text();
            }
            Click(box, button);
        });
    }

    // A step that clicks the button of this text, whichever box comes.
    void ThenClick(const QString& button) {
        Then([this, button](QWidget* box) { Click(box, button); });
    }

    // Clicks the box's button of this text; a missing button is a fault and
    // the box is rejected.
    void Click(QWidget* box, const QString& text) {
        if (QAbstractButton* b = ButtonWithText(box, text)) {
            b->click();
            return;
        }
        Fault(QString("no button \"%1\" in %2 \"%3\"").arg(text, box->objectName(), box->windowTitle()));
        Dismiss(box);
    }

    void Fault(const QString& text) { faults_ << text; }

    int Seen() const { return seen_; }
    bool AllDone() const { return steps_.empty(); }
    // Titles and texts of every box seen, in order.
    const QStringList& Titles() const { return titles_; }
    const QStringList& Texts() const { return texts_; }

    // Every fault so far, steps still waiting included; each is reported once.
    QString TakeFaults() {
        QStringList all = faults_;
        faults_.clear();
        if (!steps_.empty()) all << QString("%1 step(s) found no window").arg(steps_.size());
        steps_.clear();
        return all.join("; ");
    }

private:
    void Poll() {
        // A closed box counts as new when it is shown again.
        if (handled_ && !handled_->isVisible()) handled_ = nullptr;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal == stepBox_ && sinceStep_.elapsed() > StayOpenMs) {
            Fault(
                QString("window %1 \"%2\" stayed open after its step").arg(modal->objectName(), modal->windowTitle()));
            stepBox_ = nullptr;
            Dismiss(modal);
            return;
        }
        if (!modal || modal == handled_ || !modal->isVisible()) {
            candidate_ = nullptr;
            return;
        }
        // The window must be the active modal one on two ticks in a row: a
        // nested box that has just closed may still be unwinding its own
        // event loop, and the command that opened it not yet done.
        if (modal != candidate_) {
            candidate_ = modal;
            return;
        }
        candidate_ = nullptr;
        handled_ = modal;
        ++seen_;
        titles_ << modal->windowTitle();
        texts_ << BoxText(modal);
        if (steps_.empty()) {
            Fault("unexpected box " + modal->windowTitle() + ": " + BoxText(modal));
            QTimer::singleShot(0, &timer_, [w = QPointer<QWidget>(modal)] {
                if (w && w->isVisible()) Dismiss(w.data());
            });
            return;
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        // Run from the driver's own timer: dropped when the driver goes first.
        QTimer::singleShot(0, &timer_, [this, step, w = QPointer<QWidget>(modal)] {
            if (!w) return;
            stepBox_ = nullptr;
            step(w.data());
            // From now on the window must close within StayOpenMs.
            stepBox_ = w;
            sinceStep_.start();
        });
    }

    QTimer timer_;
    std::deque<Step> steps_;
    QPointer<QWidget> handled_, candidate_, stepBox_;
    QElapsedTimer sinceStep_;
    int seen_ = 0;
    QStringList faults_, titles_, texts_;
};

// Fails the current test on a fault of the driver (see ModalDriver).
#define MODAL_CHECK(boxes)                                \
    do {                                                  \
        const QString faults_ = (boxes).TakeFaults();     \
        QVERIFY2(faults_.isEmpty(), qPrintable(faults_)); \
    } while (false)

// A step that presses a key in the box.
inline ModalDriver::Step PressKey(Qt::Key key) {
    return [key](QWidget* box) { QTest::keyClick(box, key); };
}

} // namespace znx::editor::test
