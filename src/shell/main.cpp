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

#include "util/windowcommandline.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

plicato::util::WindowProgram program()
{
    return {QStringLiteral("plicato"), QStringLiteral(PLICATO_VERSION),
            QStringLiteral("Join several Outlook message files (.msg) into one, in a window.\n"
                           "The files given are added to the list; a folder adds the files of its tree."),
            QStringLiteral("paths"), QStringLiteral("Message files and folders to add to the list."),
            QStringLiteral("[FILE|FOLDER...]")};
}

}  // namespace

int main(int argc, char** argv)
{
    plicato::util::answerHelpOrVersion(argc, argv, program());
    QApplication app(argc, argv);
    const QStringList paths = plicato::util::readCommandLine(app, program());
    QApplication::setApplicationName(plicato::kProductName);
    QApplication::setOrganizationName(plicato::kSettingsApplication);
    QApplication::setDesktopFileName(QStringLiteral("example.harrowick.plicato"));

    // The paths as a drop hands them over: absolute and clean, as file URLs.
    QList<QUrl> dropped;
    for (const QString& path : paths)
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
