// planora: the editor of the task definition file.
#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cstdio>
#include <exception>
#include <memory>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#include "editor/qt/Dialogs.h"
#include "editor/qt/NastPlan.h"
#include "editor/qt/Resources.h"
#include "editor/qt/data.h"
#include "platform/process.h"

namespace {

#ifndef _WIN32
// SIGTERM and SIGHUP (the system or the session ending the program) reach the
// event loop through a pipe; the handler only writes one byte.
int g_endPipe[2] = {-1, -1};

void OnEndSignal(int) {
    const char byte = 1;
    (void)!::write(g_endPipe[1], &byte, 1);
}

std::unique_ptr<QSocketNotifier> SaveAtEndSignals(znx::editor::TFormNastPlan& Form) {
    if (::pipe2(g_endPipe, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(g_endPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &Form, [&Form] {
        char bytes[16];
        while (::read(g_endPipe[0], bytes, sizeof bytes) > 0) {}
        Form.EndWithoutQuestions();
    });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    return notifier;
}
#endif

} // namespace

int main(int argc, char** argv) {
    using namespace znx::editor;
    try {
        znx::SetCommandLine(argc, argv);
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("planora"));
        QApplication::setWindowIcon(ProgramIcon());
        InstallCzechTranslations(); // Qt's and QScintilla's own texts in Czech, as the program's

        // The data module first: it may ask for the connection string
        // before any window exists.
        TMainData data;
        SetMainData(&data);
        data.DataModuleCreate();

        int code = 1;
        try {
            TFormNastPlan form;
            // The end of the desktop session saves as a normal exit does.
            QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                             [&form](QSessionManager&) { form.SaveWithoutQuestions(); });
#ifndef _WIN32
            const std::unique_ptr<QSocketNotifier> endSignals = SaveAtEndSignals(form);
#endif
            form.show();
            code = QApplication::exec();
        } catch (const std::exception& e) {
            // The task file cannot be read: said so, and the editor ends
            // rather than start with an empty list that would replace it.
            ShowErrorBox(ToQ(e.what()));
        }
        SetMainData(nullptr);
        return code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
