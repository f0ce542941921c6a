// Faults met by a join run end to end through the real message engine: inputs that are
// not messages, cut short, unreadable, special files or gone; an output that cannot be
// written; hostile attachment names; a folder tree with a link cycle dropped on the
// list. Each run must show the error boxes the join's rules give, go on with the next
// file, leave every input unchanged and leave no partial joined.msg or temporary file.

#include "hardeningsupport.h"

#include "../mail/msg/msgtestsupport.h"

#include "core/settings.h"
#include "intake/adders.h"

#include <QDirIterator>
#include <QUrl>

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace plicato::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Reads the joined file back through the same message model the inputs were written with.
msg::Message readBack(const QString& path)
{
    return msg::readMessageFile(path);
}

// Lists each attachment's long file name in attachment order; an attachment without that property
// shows as an empty string, so the order and count still match the attachments.
QStringList attachmentNames(const msg::Message& m)
{
    QStringList names;
    for (const auto& a : m.attachments)
        names.append(a.props.string(msg::PR_ATTACH_LONG_FILENAME).value_or(QString()));
    return names;
}

// The steps that read the current item after it failed to open.
const std::set<int> kCurrentItemLines{136, 138, 140, 142, 144, 146, 148};

// ------------------------------------------------------------ bad inputs ----

struct BadInputCase {
    // Names the case, both in the generated test name and in PrintTo.
    const char* label;
    // Makes the bad second entry of the list; returns its path.
    std::function<QString(HardeningJoin&)> make;
    const char* fault;  // part of the first error's text
};

// Lets gtest print a case by its label alone, so failure messages show which case ran.
void PrintTo(const BadInputCase& c, std::ostream* os)
{
    *os << c.label;
}

// Each helper puts its bad entry on the list under the name b.msg, so it sits between a.msg and
// c.msg, and returns the path the list holds.
class BadSecondInput : public HardeningJoin, public ::testing::WithParamInterface<BadInputCase> {
public:
    QString addNotAMessage() { return addBytes(QStringLiteral("b.msg"), QByteArray("This is plain text, not a message.\n")); }
    QString addTruncated()
    {
        QFile src(corpusFile(QStringLiteral("malformed-truncated.msg")));
        EXPECT_TRUE(src.open(QIODevice::ReadOnly));
        return addBytes(QStringLiteral("b.msg"), src.readAll());
    }
    QString addFolder()
    {
        const QString path = inputPath(QStringLiteral("b.msg"));
        // A folder named like a message file, listed as if it were one.
        QDir().mkpath(path);
        list.appendPath(path);
        return path;
    }
    QString addDeleted()
    {
        // The message is written and listed first, then removed, so the list keeps a path that no
        // longer exists when the join runs.
        const QString path = addMessage(QStringLiteral("b.msg"), smallMessage(QStringLiteral("B")));
        EXPECT_TRUE(QFile::remove(path));
        return path;
    }
    QString addEmpty() { return addBytes(QStringLiteral("b.msg"), QByteArray()); }
};

TEST_P(BadSecondInput, IsReportedAndTheJoinGoesOn)
{
    addMessage(QStringLiteral("a.msg"), smallMessage(QStringLiteral("A"), {{QStringLiteral("a.txt"), "aaa"}}));
    // The case's make function receives this fixture as a HardeningJoin and casts it back to
    // BadSecondInput to reach the helpers.
    const QString bad = GetParam().make(*this);
    addMessage(QStringLiteral("c.msg"), smallMessage(QStringLiteral("C"), {{QStringLiteral("c.txt"), "ccc"}}));

    joinAndCheck(true);

    const auto errs = errors();
    ASSERT_FALSE(errs.empty());
    // Whatever the fault, the first box must come from step 136 and name the bad path; any later
    // boxes may come only from the steps in kCurrentItemLines.
    EXPECT_EQ(errs.front().first, 136);
    EXPECT_THAT(errs.front().second.toStdString(), HasSubstr(bad.toStdString()));
    EXPECT_THAT(errs.front().second.toStdString(), HasSubstr(GetParam().fault));
    for (int line : errorLines())
        EXPECT_TRUE(kCurrentItemLines.count(line)) << "unexpected error at line " << line;

    const msg::Message joined = readBack(outputPath());
    // Only A and C reach the joined message: their subjects are joined with " ; " and their
    // attachments follow in list order.
    EXPECT_EQ(joined.props.string(msg::PR_SUBJECT).value_or(QString()).toStdString(), "A ; C");
    EXPECT_THAT(attachmentNames(joined), ElementsAre(QStringLiteral("a.txt"), QStringLiteral("c.txt")));
    EXPECT_EQ(runMsgcheck(outputPath()).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSecondInput,
    ::testing::Values(
        BadInputCase{"NotAMessage", [](HardeningJoin& t) { return static_cast<BadSecondInput&>(t).addNotAMessage(); },
                     ""},
        BadInputCase{"Truncated", [](HardeningJoin& t) { return static_cast<BadSecondInput&>(t).addTruncated(); }, ""},
        BadInputCase{"Empty", [](HardeningJoin& t) { return static_cast<BadSecondInput&>(t).addEmpty(); }, ""},
        BadInputCase{"Folder", [](HardeningJoin& t) { return static_cast<BadSecondInput&>(t).addFolder(); },
                     "folder"},
        BadInputCase{"DeletedAfterAdding",
                     [](HardeningJoin& t) { return static_cast<BadSecondInput&>(t).addDeleted(); }, "does not exist"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(HardeningJoin, TruncatedFirstFileLeavesNoJoinedMessage)
{
    QFile src(corpusFile(QStringLiteral("malformed-truncated.msg")));
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    const QString bad = addBytes(QStringLiteral("a.msg"), src.readAll());
    addMessage(QStringLiteral("b.msg"), smallMessage(QStringLiteral("B"), {{QStringLiteral("b.txt"), "bbb"}}));

    joinAndCheck(false);

    ASSERT_FALSE(errors().empty());
    // A bad first file fails at step 132 rather than 136, and with no first message the run ends
    // with a box at step 162 and no output file.
    EXPECT_EQ(errors().front().first, 132);
    EXPECT_THAT(errors().front().second.toStdString(), HasSubstr(bad.toStdString()));
    EXPECT_EQ(errorLines().back(), 162);  // nothing to save
    EXPECT_FALSE(QFileInfo::exists(outputPath()));
}

TEST_F(HardeningJoin, UnreadableFileIsReported)
{
    // Root bypasses permission bits, so a mode of 0 would not stop the read and the test would
    // prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: file permissions do not stop reading (the FIFO and folder cases "
                        "cover a file the engine cannot read)";
    addMessage(QStringLiteral("a.msg"), smallMessage(QStringLiteral("A")));
    const QString bad = addMessage(QStringLiteral("b.msg"), smallMessage(QStringLiteral("B")));
    // Mode 0 removes every permission from b.msg; the mode is restored before any assertion that
    // could end the test early.
    ASSERT_EQ(::chmod(QFile::encodeName(bad).constData(), 0), 0);
    joinAndCheck(true);
    ::chmod(QFile::encodeName(bad).constData(), 0644);
    ASSERT_FALSE(errors().empty());
    EXPECT_EQ(errors().front().first, 136);
    EXPECT_THAT(errors().front().second.toStdString(), HasSubstr(bad.toStdString()));
}

// A FIFO named like a message: opening it for reading would wait for a writer forever.
// A watchdog opens the writing end after a generous delay to free a blocked join, and
// records that it had to.
TEST_F(HardeningJoin, FifoInTheListNeverBlocks)
{
    addMessage(QStringLiteral("a.msg"), smallMessage(QStringLiteral("A")));
    const QString fifo = inputPath(QStringLiteral("b.msg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    list.appendPath(fifo);
    addMessage(QStringLiteral("c.msg"), smallMessage(QStringLiteral("C")));

    // The mutex guards done; the watchdog waits on cv with a predicate, so a notification sent
    // before it starts waiting is not lost.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::atomic<bool> hadToUnblock{false};
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        // The wait ends early once done is set, which is the passing path; only after 30 seconds
        // does the watchdog step in.
        if (cv.wait_for(lock, std::chrono::seconds(30), [&] { return done; }))
            return;
        hadToUnblock = true;
        for (int i = 0; i < 100 && !done; ++i) {
            // With O_NONBLOCK, opening the writing end fails while no reader is waiting, so it is
            // retried up to 100 times, 100 ms apart; once it succeeds, a join blocked in opening
            // the FIFO is released.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            // The lock is dropped during the sleep so the main thread can set done and stop the
            // retries.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            lock.lock();
        }
    });
    joinAndCheck(true);
    {
        std::lock_guard lock(m);
        // done is set under the lock before the notify, so the watchdog's predicate sees it.
        done = true;
    }
    cv.notify_all();
    watchdog.join();

    EXPECT_FALSE(hadToUnblock) << "the join blocked on opening a FIFO";
    ASSERT_FALSE(errors().empty());
    // The FIFO counts as a bad second input: it is reported at step 136 with its path, while A and
    // C are still joined.
    EXPECT_EQ(errors().front().first, 136);
    EXPECT_THAT(errors().front().second.toStdString(), HasSubstr(fifo.toStdString()));
    EXPECT_EQ(readBack(outputPath()).props.string(msg::PR_SUBJECT).value_or(QString()).toStdString(), "A ; C");
}

// ------------------------------------------------------------ bad output ----

TEST_F(HardeningJoin, OutputNameTakenByAFolder)
{
    addMessage(QStringLiteral("a.msg"), smallMessage(QStringLiteral("A")));
    addMessage(QStringLiteral("b.msg"), smallMessage(QStringLiteral("B")));
    ASSERT_TRUE(QDir().mkpath(outputPath()));
    QFile keep(outputPath() + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("precious");
    keep.close();

    joinAndCheck(false);

    // The only error is the save at step 162, and the folder keeps its single file; joinAndCheck
    // accepts the folder because its name is joined.msg.
    EXPECT_THAT(errorLines(), ElementsAre(162));
    EXPECT_THAT(errors().front().second.toStdString(), HasSubstr(outputPath().toStdString()));
    EXPECT_TRUE(QFileInfo(outputPath()).isDir());
    EXPECT_EQ(hashTree(outputPath()).size(), 1u) << "the folder in the way was changed";
}

TEST_F(HardeningJoin, OutputFolderWithoutWritePermission)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: folder permissions do not stop writing (OutputNameTakenByAFolder "
                        "and WriteFailureWhileSaving cover a failing save)";
    addMessage(QStringLiteral("a.msg"), smallMessage(QStringLiteral("A")));
    // Mode 0555 leaves the output folder readable and searchable but not writable; it is set back
    // to 0755 right after the run.
    ASSERT_EQ(::chmod(QFile::encodeName(outDir).constData(), 0555), 0);
    joinAndCheck(false);
    ::chmod(QFile::encodeName(outDir).constData(), 0755);
    EXPECT_THAT(errorLines(), ElementsAre(162));
    EXPECT_FALSE(QFileInfo::exists(outputPath()));
}

// joined.msg in the output folder is a link to one of the inputs (listed too): the save
// replaces the link with the new file and never writes through it into the input.
TEST_F(HardeningJoin, OutputNameIsALinkToAnInput)
{
    const QString a = addMessage(QStringLiteral("a.msg"), smallMessage(QStringLiteral("A")));
    addMessage(QStringLiteral("b.msg"), smallMessage(QStringLiteral("B")));
    ASSERT_EQ(::symlink(QFile::encodeName(a).constData(), QFile::encodeName(outputPath()).constData()), 0);

    joinAndCheck(true);

    EXPECT_THAT(errorLines(), ElementsAre());
    EXPECT_FALSE(QFileInfo(outputPath()).isSymLink());
    // a.msg still reads as A, and the unchanged input hashes checked in joinAndCheck confirm that
    // no byte went through the link.
    EXPECT_EQ(msg::readMessageFile(a).props.string(msg::PR_SUBJECT).value_or(QString()).toStdString(), "A");
    EXPECT_EQ(readBack(outputPath()).props.string(msg::PR_SUBJECT).value_or(QString()).toStdString(), "A ; B");
}

// A device that fills up during the save: the file-size limit makes every write past it
// fail as a full device would (SIGXFSZ ignored, so write() returns EFBIG). The inputs
// and the attachment copies stay under the limit; only the joined file passes it.
TEST_F(HardeningJoin, WriteFailureWhileSaving)
{
    // Each 40 KiB chunk keeps b.msg and c.msg under the 64 KiB limit set below, but the joined
    // message carries both chunks, about 80 KiB, and so passes the limit.
    const QByteArray chunk(40 * 1024, 'x');
    addMessage(QStringLiteral("a.msg"), smallMessage(QStringLiteral("A")));
    addMessage(QStringLiteral("b.msg"), smallMessage(QStringLiteral("B"), {{QStringLiteral("b.bin"), chunk}}));
    addMessage(QStringLiteral("c.msg"), smallMessage(QStringLiteral("C"), {{QStringLiteral("c.bin"), chunk}}));
    // An earlier joined.msg is replaced only by a complete new one.
    {
        QFile old(outputPath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }

    // Only the soft limit is lowered; the old limit and the old handler are kept and restored
    // right after the run, before any assertion that could stop the test.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    joinAndCheck(false);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // The failure shows as a single box at step 162 naming the output path.
    EXPECT_THAT(errorLines(), ElementsAre(162));
    EXPECT_THAT(errors().front().second.toStdString(), HasSubstr(outputPath().toStdString()));
    EXPECT_FALSE(QFileInfo::exists(outputPath())) << "a partial joined.msg was left";
}

// ---------------------------------------------------- hostile attachments ----

TEST_F(HardeningJoin, HostileAttachmentNamesStayInsideTheTemporaryFolder)
{
    // The file is removed first so that a leftover cannot fail the check below; the process id
    // keeps the name apart from other processes.
    const QString absolute = QDir::tempPath() + QStringLiteral("/plicato-hostile-%1").arg(::getpid());
    QFile::remove(absolute);
    // 300 letters plus ".txt" give a 304-character name, past the 255-byte bound checked at the
    // end.
    const QString longName = QString(300, QLatin1Char('n')) + QStringLiteral(".txt");
    addMessage(QStringLiteral("a.msg"), smallMessage(QStringLiteral("A")));
    // The six names cover a relative climb, an absolute path, an empty name, an overlong name, an
    // embedded newline and a bare ".."; each carries a distinct body so their order can be
    // checked.
    addMessage(QStringLiteral("b.msg"), smallMessage(QStringLiteral("B"), {{QStringLiteral("../../x"), "dotdot"},
                                                                           {absolute, "absolute"},
                                                                           {QString(), "empty"},
                                                                           {longName, "long"},
                                                                           {QStringLiteral("new\nline.txt"), "newline"},
                                                                           {QStringLiteral(".."), "dots"}}));

    joinAndCheck(true);

    EXPECT_THAT(errorLines(), ElementsAre());
    EXPECT_FALSE(QFileInfo::exists(absolute)) << "an attachment was written to an absolute path";
    // Nothing outside the input, output and temporary folders.
    QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // Every entry under root must be the input folder and its files, the output folder with
    // joined.msg, or the temporary folder chain; a "../../x" attachment that escaped the join's
    // folder would still land under root and show up here.
    while (it.hasNext()) {
        const QString p = QDir(root.path()).relativeFilePath(it.next());
        EXPECT_TRUE(p == QStringLiteral("in") || p.startsWith(QStringLiteral("in/")) || p == QStringLiteral("out")
                    || p == QStringLiteral("out/joined.msg") || p == QStringLiteral("t1") || p == QStringLiteral("t1/t2")
                    || p == QStringLiteral("t1/t2/temp"))
            << "stray " << p.toStdString();
    }

    const msg::Message joined = readBack(outputPath());
    ASSERT_EQ(joined.attachments.size(), 6u);
    const QStringList names = attachmentNames(joined);
    // Every stored name must be usable as a plain file name: no slash or newline, not empty, not
    // "..", and at most 255 UTF-8 bytes.
    for (const QString& n : names) {
        EXPECT_FALSE(n.contains(QLatin1Char('/'))) << n.toStdString();
        EXPECT_FALSE(n.contains(QLatin1Char('\n'))) << n.toStdString();
        EXPECT_FALSE(n.isEmpty());
        EXPECT_NE(n, QStringLiteral(".."));
        EXPECT_LE(n.toUtf8().size(), 255);
    }
    // The contents arrive intact and in order.
    const char* contents[] = {"dotdot", "absolute", "empty", "long", "newline", "dots"};
    // Attachments keep their order, so the i-th body matches the i-th name given above.
    for (std::size_t i = 0; i < 6; ++i) {
        const auto* data = joined.attachments[i].props.binary(msg::PR_ATTACH_DATA);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(data->begin(), data->end()), contents[i]);
    }
    EXPECT_EQ(runMsgcheck(outputPath()).exitCode, 0);
}

// ----------------------------------------------------------- link cycle ----

TEST_F(HardeningJoin, DroppedFolderWithALinkCycle)
{
    const QString tree = inputPath(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/sub/deeper")));
    msg::writeMessageFile(smallMessage(QStringLiteral("A")), tree + QStringLiteral("/a.msg"));
    msg::writeMessageFile(smallMessage(QStringLiteral("B")), tree + QStringLiteral("/sub/b.msg"));
    msg::writeMessageFile(smallMessage(QStringLiteral("C")), tree + QStringLiteral("/sub/deeper/c.msg"));
    // up points from sub/deeper back to tree and self points sub at itself, so a walk that
    // followed links without checking would never end.
    ASSERT_EQ(::symlink("../..", QFile::encodeName(tree + QStringLiteral("/sub/deeper/up")).constData()), 0);
    ASSERT_EQ(::symlink(".", QFile::encodeName(tree + QStringLiteral("/sub/self")).constData()), 0);

    SettingsStore settings(root.filePath(QStringLiteral("settings.ini")));
    FileAdders adders(list, busy, dialogs, settings, [] {});
    // Dropping the folder starts the walk that puts the message files found in it on the list.
    adders.dropUrls({QUrl::fromLocalFile(tree)});
    // The walk is over: a drop now is handled at once rather than queued.
    const int afterWalk = list.count();
    // A second drop of a single file is added at once, and the count rising by exactly one shows
    // the walk has finished; that extra entry is then removed at its 1-based position.
    adders.dropUrls({QUrl::fromLocalFile(tree + QStringLiteral("/a.msg"))});
    ASSERT_EQ(list.count(), afterWalk + 1);
    list.remove(afterWalk + 1);

    QStringList paths;
    for (int i = 1; i <= list.count(); ++i)
        paths.append(QFileInfo(list.text(i)).canonicalFilePath());
    paths.sort();
    QStringList want{QFileInfo(tree + QStringLiteral("/a.msg")).canonicalFilePath(),
                     QFileInfo(tree + QStringLiteral("/sub/b.msg")).canonicalFilePath(),
                     QFileInfo(tree + QStringLiteral("/sub/deeper/c.msg")).canonicalFilePath()};
    want.sort();
    EXPECT_EQ(paths, want) << "each file once";
    EXPECT_TRUE(dialogs.boxes.empty());

    // The three files found by the walk then join without any error box.
    joinAndCheck(true);
    EXPECT_THAT(errorLines(), ElementsAre());
}

}  // namespace
}  // namespace plicato::test
