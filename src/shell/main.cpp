// plicato: the program a user starts. It creates the main window, runs its start-up
// sequence, and shows it; closing the window ends the program.
#include "core/settings.h"
#include "form1.h"
#include "mail/automation/automation.h"
#include "mail/server/engineapplication.h"
#include "qtdialogs.h"
#include "util/paths.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(plicato::kProductName);
    QApplication::setOrganizationName(plicato::kSettingsApplication);
    QApplication::setDesktopFileName(QStringLiteral("plicato"));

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
    return app.exec();
}
