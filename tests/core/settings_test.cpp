// The settings store: a missing key and an empty value differ, values are on disk as soon
// as they are saved, and a store that cannot be written fails the calling step.
#include "core/settings.h"

#include "support/storedsetting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>


namespace plicato {
namespace {

class SettingsTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString iniPath() const { return temp.path() + QStringLiteral("/Harrowick/Plicato.ini"); }
};

TEST_F(SettingsTest, MissingKeyGivesTheDefaultAndEmptyValueDoesNot)
{
    SettingsStore store(iniPath());
    EXPECT_EQ(store.get(QStringLiteral("Text2"), QStringLiteral("/home/u/Desktop/")), QStringLiteral("/home/u/Desktop/"));
    EXPECT_FALSE(test::isStored(store, QStringLiteral("Text2")));
    store.save(QStringLiteral("Text2"), QString());
    EXPECT_TRUE(test::isStored(store, QStringLiteral("Text2")));
    EXPECT_EQ(store.get(QStringLiteral("Text2"), QStringLiteral("/home/u/Desktop/")), QString());
}

TEST_F(SettingsTest, ValuesAreKeptExactly)
{
    SettingsStore store(iniPath());
    for (const QString& value : {QStringLiteral("  padded  "), QStringLiteral("MiXeD/Case/"), QStringLiteral("a;b=c[d]"),
                                 QStringLiteral("ünï\\cødé"), QStringLiteral("line\nbreak")}) {
        store.save(QStringLiteral("LastFolder"), value);
        EXPECT_EQ(SettingsStore(iniPath()).get(QStringLiteral("LastFolder")), value);
    }
}

TEST_F(SettingsTest, SavedValueIsOnDiskWhenSaveReturns)
{
    SettingsStore store(iniPath());
    store.save(QStringLiteral("Extension"), QStringLiteral("eml"));
    QFile file(iniPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.contains("[Plicato]"));
    EXPECT_TRUE(content.contains("Extension=eml"));
}

TEST_F(SettingsTest, UnwritableFileIsARuntimeFailureNamingTheFile)
{
    // A regular file where the settings folder should be: no user, root included, can
    // create the settings file below it.
    QFile blocker(temp.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = blocker.fileName() + QStringLiteral("/Plicato.ini");
    SettingsStore store(path);
    try {
        store.save(QStringLiteral("Extension"), QStringLiteral("eml"));
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(path.toStdString()));
    }
    EXPECT_FALSE(test::isStored(store, QStringLiteral("Extension")));
}

}  // namespace
}  // namespace plicato
