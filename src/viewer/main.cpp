// plicato-view: shows Outlook message files (.msg), one window per file. Without a
// file it offers the open-file dialog.
#include "viewerdialogs.h"
#include "viewerwindow.h"

#include "util/windowcommandline.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

plicato::util::WindowProgram program()
{
    return {QStringLiteral("plicato-view"), QStringLiteral(PLICATO_VERSION),
            QStringLiteral("Show Outlook message files (.msg): header, body and attachments."),
            QStringLiteral("files"), QStringLiteral("Message files to show, one window each."),
            QStringLiteral("[FILE...]")};
}

}  // namespace

int main(int argc, char** argv)
{
    plicato::util::answerHelpOrVersion(argc, argv, program());
    QApplication app(argc, argv);
    QStringList files = plicato::util::readCommandLine(app, program());
    QApplication::setApplicationDisplayName(QStringLiteral("Plicato Viewer"));
    QApplication::setDesktopFileName(QStringLiteral("example.harrowick.plicato.viewer"));

    plicato::viewer::QtViewerDialogs dialogs;
    plicato::viewer::ViewerSession session(dialogs);
    // For the benchmark and the end-to-end check: with PLICATO_VIEW_EXIT_WHEN_SHOWN set,
    // the first window prints "shown" once its body (or fault) is painted, and the
    // program ends at once.
    if (std::getenv("PLICATO_VIEW_EXIT_WHEN_SHOWN")) {
        session.windowOpened = [](plicato::viewer::ViewerWindow* window) {
            QObject::connect(window, &plicato::viewer::ViewerWindow::shown, [] {
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                std::_Exit(0);
            });
        };
    }

    if (files.isEmpty()) {
        files = dialogs.openMessageFiles(nullptr);
        if (files.isEmpty())
            return 0;
    }
    for (const QString& file : files)
        session.openFile(file);
    return app.exec();
}
