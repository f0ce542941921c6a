// Every corpus file and every sample message opens in the viewer's window without a
// fault; the malformed corpus files show one that names the file.

#include "viewertestsupport.h"

#include "viewer/viewerwindow.h"

#include <QDir>
#include <QTextBrowser>

#include <gmock/gmock.h>

namespace plicato::viewer {
namespace {

using namespace test;

QStringList messageFiles()
{
    QStringList files;
    for (const QString& folder : {corpusDir() + QStringLiteral("/msg"), programDir() + QStringLiteral("/Samples")}) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.msg")}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
    }
    return files;
}

TEST(ViewerCorpus, EveryFileOpens)
{
    const QStringList files = messageFiles();
    ASSERT_GE(files.size(), 25);
    ScriptedViewerDialogs dialogs;
    ViewerSession session(dialogs);
    for (const QString& file : files) {
        ViewerWindow* w = session.openFile(file);
        w->grab();
        const bool malformed = QFileInfo(file).fileName().startsWith(QLatin1String("malformed-"));
        if (malformed) {
            EXPECT_THAT(w->fault().toStdString(), ::testing::HasSubstr(QFileInfo(file).fileName().toStdString()));
        } else {
            EXPECT_TRUE(w->fault().isEmpty()) << file.toStdString() << ": " << w->fault().toStdString();
            EXPECT_FALSE(w->windowTitle().isEmpty());
        }
        delete w;
    }
}

}  // namespace
}  // namespace plicato::viewer
