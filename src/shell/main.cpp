// plicato: the program a user starts. It creates the main window, runs its start-up
// sequence, and shows it; closing the window ends the program. Files and folders given
// on the command line (what "Open with" hands over) are added to the list as a drop of
// them would add them.
#include "core/settings.h"
#include "form1.h"
#include "mail/automation/automation.h"
#include "mail/server/engineapplication.h"
#include "qtdialogs.h"
#include "util/paths.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cstring>

namespace {

void describeCommandLine(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Join several Outlook message files (.msg) into one, in a window.\n"
                       "The files given are added to the list; a folder adds the files of its tree."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("paths"), QStringLiteral("Message files and folders to add to the list."),
                                 QStringLiteral("[FILE|FOLDER...]"));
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
    QCoreApplication::setApplicationName(QStringLiteral("plicato"));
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
    QApplication::setApplicationName(plicato::kProductName);
    QApplication::setOrganizationName(plicato::kSettingsApplication);
    QApplication::setDesktopFileName(QStringLiteral("example.harrowick.plicato"));

    // The paths as a drop hands them over: absolute and clean, as file URLs.
    QList<QUrl> dropped;
    for (const QString& path : parser.positionalArguments())
        if (!path.isEmpty())
            dropped << QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));

    plicato::mailserver::registerDefaultServer();

    plicato::SettingsStore settings;
    plicato::QtDialogs dialogs;
    plicato::Form1 form(dialogs, settings, QCoreApplication::applicationDirPath(),
                        plicato::automation::ServerRegistry::instance());
    // Boxes raised during start-up come before the window; afterwards they belong to it.
    if (!form.Form_Load())
        return 1;
    dialogs.setOwner(&form);
    form.showCentred();
    // The paths are added once the window runs, as a drop's are.
    if (!dropped.isEmpty())
        QMetaObject::invokeMethod(&form, [&form, dropped] { form.addDroppedPaths(dropped); }, Qt::QueuedConnection);
    return app.exec();
}
