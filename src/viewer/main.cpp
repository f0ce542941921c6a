// plicato-view: shows Outlook message files (.msg), one window per file. Without a
// file it offers the open-file dialog.
#include "viewerdialogs.h"
#include "viewerwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void describeCommandLine(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral("Show Outlook message files (.msg): header, body and attachments."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Message files to show, one window each."),
                                 QStringLiteral("[FILE...]"));
}

// True when the command line asks only for the help or the version, which are printed
// without a window (and so without a display).
bool asksForHelpOrVersion(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0)
            return false;
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            if (std::strcmp(a, option) == 0)
                return true;
    }
    return false;
}

void nameTheProgram()
{
    QCoreApplication::setApplicationName(QStringLiteral("plicato-view"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PLICATO_VERSION));
}

}  // namespace

int main(int argc, char** argv)
{
    if (asksForHelpOrVersion(argc, argv)) {
        QCoreApplication app(argc, argv);
        nameTheProgram();
        QCommandLineParser parser;
        describeCommandLine(parser);
        parser.process(app);  // prints the help or the version and ends the program
        return 0;
    }

    QApplication app(argc, argv);
    nameTheProgram();
    QCommandLineParser parser;
    describeCommandLine(parser);
    parser.process(app);  // a wrong command line ends here, with a message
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

    QStringList files = parser.positionalArguments();
    files.removeAll(QString());
    if (files.isEmpty()) {
        files = dialogs.openMessageFiles(nullptr);
        if (files.isEmpty())
            return 0;
    }
    for (const QString& file : files)
        session.openFile(file);
    return app.exec();
}
