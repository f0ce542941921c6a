// The join as the user runs it, a whole `plicato-msg join OUTPUT_FOLDER FILES...` process
// (its start-up counted), against `cat` of the same input bytes into one file made
// durable (`cat INPUTS... > out`, then `sync -d out`), both measured in this run. 200
// realistic messages (bodies, recipients, a few attachments, now and then an embedded
// message) are written with our own writer, then joined with the steps of "Start
// Joining": remove an earlier output, open each file as an item, append body, To, CC and
// subject, copy the attachments over through a temporary folder, save (the output is
// flushed before it replaces the target).
// Ten pairs, each command after a `sync` so that neither pays for writing out what ran
// before it. Prints the median of the ten paired ratios (the machine may be shared:
// pairing and the median keep a disturbed run from deciding) and, for information, the
// ratio against cat alone (its output left in the page cache), the processor time, and
// the time of the file-system work alone that any such join must do (reading the inputs,
// writing and removing the attachment copies, writing and flushing the output); exits
// non-zero when the durable ratio misses its target (<= 2x).
// The same pairs are then timed for 200 messages of the corpus (its well-formed files in
// name order, repeated), the files Outlook and other programs wrote: more properties and
// named properties per message than ours, and a few large attachments.

#include "mail/msg/compose.h"
#include "mail/msg/message.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace plicato;

namespace {

constexpr int kMessages = 200;
constexpr int kRuns = 10;
constexpr double kTarget = 2.0;

std::vector<std::uint8_t> randomBytes(QRandomGenerator& rng, std::size_t n)
{
    std::vector<std::uint8_t> out(n);
    for (auto& b : out)
        b = std::uint8_t(rng.bounded(256));
    return out;
}

QString paragraph(QRandomGenerator& rng, int words)
{
    static const char* vocabulary[] = {"budget", "meeting", "report", "schedule", "customer", "invoice", "project",
                                       "review", "please", "thanks", "tomorrow", "agreed", "update", "draft", "team",
                                       "deadline", "figures", "quarter", "office", "travel"};
    QString out;
    for (int i = 0; i < words; ++i) {
        out += QString::fromLatin1(vocabulary[rng.bounded(int(std::size(vocabulary)))]);
        out += (i % 12 == 11) ? QStringLiteral(".\r\n") : QStringLiteral(" ");
    }
    return out;
}

// copies: the sizes of the files the join writes for this message's attachments.
msg::Message makeMessage(QRandomGenerator& rng, int n, std::vector<std::size_t>& copies)
{
    msg::NewMessage draft;
    draft.subject = QStringLiteral("RE: Project update %1").arg(n);
    draft.body = paragraph(rng, 300 + int(rng.bounded(600)));
    draft.senderName = QStringLiteral("Sender %1").arg(n);
    draft.senderAddress = QStringLiteral("sender%1@example.com").arg(n);
    const int to = 1 + int(rng.bounded(5)), cc = int(rng.bounded(4));
    for (int i = 0; i < to; ++i)
        draft.to.push_back({QStringLiteral("Person %1").arg(rng.bounded(400)), QStringLiteral("p%1@example.com").arg(i)});
    for (int i = 0; i < cc; ++i)
        draft.cc.push_back({QStringLiteral("Copy %1").arg(rng.bounded(400)), QStringLiteral("c%1@example.com").arg(i)});
    draft.bcc.push_back({QStringLiteral("Archive"), QStringLiteral("archive@example.com")});
    msg::Message m = msg::composeMessage(draft);
    static const char* extensions[] = {"pdf", "docx", "xlsx", "jpg", "png", "txt"};
    const int attachments = int(rng.bounded(4));
    for (int i = 0; i < attachments; ++i) {
        std::vector<std::uint8_t> bytes = randomBytes(rng, 2000 + rng.bounded(120000));
        copies.push_back(bytes.size());
        msg::appendAttachment(m, msg::fileAttachment(QStringLiteral("Document %1-%2.%3")
                                                         .arg(n)
                                                         .arg(i)
                                                         .arg(QLatin1String(extensions[rng.bounded(6)])),
                                                     std::move(bytes)));
    }
    if (n % 10 == 0) {
        msg::NewMessage inner;
        inner.subject = QStringLiteral("Forwarded note %1").arg(n);
        inner.body = paragraph(rng, 200);
        inner.to.push_back({QStringLiteral("Someone"), QStringLiteral("someone@example.com")});
        msg::Message embedded = msg::composeMessage(inner);
        copies.push_back(msg::writeMessageBuffer(embedded).size());
        msg::appendAttachment(m, msg::embeddedAttachment(std::move(embedded), inner.subject));
    }
    return m;
}

// The file-system work of a join without the message work: the same reads, attachment
// copies written and removed, the earlier output removed, and an output of the joined
// size written, flushed and put in place as the engine does it. One buffer serves all.
double fileSystemWork(const QStringList& files, const std::vector<std::vector<std::size_t>>& copies,
                      std::uint64_t outputBytes, const QString& folder)
{
    const QByteArray out = QFile::encodeName(folder + QStringLiteral("/floor.out"));
    const QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.floor.out.tmp"));
    const QByteArray copy = QFile::encodeName(folder + QStringLiteral("/temp/copy"));
    static std::vector<char> buffer(1 << 20);
    QElapsedTimer t;
    t.start();
    ::unlink(out.constData());
    for (qsizetype i = 0; i < files.size(); ++i) {
        const int fd = ::open(QFile::encodeName(files[i]).constData(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        ::fstat(fd, &st);
        if (buffer.size() < std::size_t(st.st_size))
            buffer.resize(std::size_t(st.st_size));
        if (::pread(fd, buffer.data(), std::size_t(st.st_size), 0) != st.st_size)
            std::fputs("engine_join_bench: short read\n", stderr);
        ::close(fd);
        if (i == 0)
            continue;
        for (std::size_t size : copies[std::size_t(i)]) {
            const int c = ::open(copy.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (buffer.size() < size)
                buffer.resize(size);
            if (::write(c, buffer.data(), size) != ssize_t(size))
                std::fputs("engine_join_bench: short write\n", stderr);
            ::close(c);
            ::unlink(copy.constData());
        }
    }
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    std::uint64_t written = 0, started = 0;
    while (written < outputBytes) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(1 << 20, outputBytes - written));
        if (::write(fd, buffer.data(), n) != ssize_t(n))
            std::fputs("engine_join_bench: short write\n", stderr);
        written += n;
        if (written - started >= (1u << 20)) {
            ::sync_file_range(fd, off_t(started), off_t(written - started), SYNC_FILE_RANGE_WRITE);
            started = written;
        }
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temporary.constData(), out.constData());
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
    return double(t.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs program with arguments (its standard output to outputFile when given); false
// when it cannot be run or exits with a status above highestStatus.
bool runProcess(const QString& program, const QStringList& arguments, const QString& outputFile = QString(),
                int highestStatus = 0)
{
    QProcess process;
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() <= highestStatus;
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct PairedRuns {
    std::vector<double> catTimes, durableTimes, joinTimes, ratios, catCpu, joinCpu;
};

// One pair: cat INPUTS... > cat.out && sync -d cat.out, then the join into folder/out
// (program), each after a sync. False when a command fails; with someUnreadable, the
// join may report files it could not read (exit status 1) as long as it writes its output.
bool timePair(const QString& program, const QStringList& files, const QString& folder, PairedRuns& runs,
              bool someUnreadable = false)
{
    const QString catOut = folder + QStringLiteral("/cat.out");
    ::sync();
    const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    if (!runProcess(QStringLiteral("cat"), files, catOut)) {
        std::fputs("engine_join_bench: cat failed\n", stderr);
        return false;
    }
    runs.catTimes.push_back(double(t.nsecsElapsed()) / 1e9);
    if (!runProcess(QStringLiteral("sync"), {QStringLiteral("-d"), catOut})) {
        std::fputs("engine_join_bench: sync -d failed\n", stderr);
        return false;
    }
    runs.durableTimes.push_back(double(t.nsecsElapsed()) / 1e9);
    runs.catCpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - childrenBefore);

    ::sync();
    const double joinBefore = cpuSeconds(RUSAGE_CHILDREN);
    t.restart();
    if (!runProcess(program, QStringList{QStringLiteral("join"), folder + QStringLiteral("/out")} + files,
                    QProcess::nullDevice(), someUnreadable ? 1 : 0)
        || !QFileInfo::exists(folder + QStringLiteral("/out/joined.msg"))) {
        std::fputs("engine_join_bench: plicato-msg join failed\n", stderr);
        return false;
    }
    runs.joinTimes.push_back(double(t.nsecsElapsed()) / 1e9);
    runs.joinCpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - joinBefore);
    runs.ratios.push_back(runs.joinTimes.back() / runs.durableTimes.back());
    return true;
}

// 200 corpus files in the folder's in-corpus/: the well-formed ones in name order,
// repeated. Empty when the corpus is not there.
QStringList corpusInputs(const QString& folder)
{
    const QDir corpus(QStringLiteral(PLICATO_SHARED_DIR "/corpus/msg"));
    QStringList names;
    for (const QString& name : corpus.entryList({QStringLiteral("*.msg")}, QDir::Files, QDir::Name))
        if (!name.startsWith(QLatin1String("malformed-")))
            names << name;
    QStringList files;
    if (names.isEmpty())
        return files;
    QDir(folder).mkpath(QStringLiteral("in-corpus"));
    QDir(folder).mkpath(QStringLiteral("out"));
    for (int n = 0; n < kMessages; ++n) {
        const QString to = folder + QStringLiteral("/in-corpus/c%1.msg").arg(n, 3, 10, QLatin1Char('0'));
        if (!QFile::copy(corpus.filePath(names[n % names.size()]), to))
            return {};
        files << to;
    }
    return files;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    // engine_join_bench [FOLDER]: the inputs and outputs stay in FOLDER for a closer look.
    QTemporaryDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/engine-join-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/engine-join-XXXXXX"));
    dir.setAutoRemove(argc <= 1);
    if (!dir.isValid()) {
        std::fputs("engine_join_bench: cannot make a temporary folder\n", stderr);
        return 1;
    }
    QDir(dir.path()).mkpath(QStringLiteral("in"));
    QDir(dir.path()).mkpath(QStringLiteral("temp"));
    QDir(dir.path()).mkpath(QStringLiteral("out"));
    // PLICATO_MSG names another build of the program to time, for a comparison.
    const QString program = qEnvironmentVariable("PLICATO_MSG", QStringLiteral(PLICATO_MSG_PROGRAM));
    QRandomGenerator rng(20240305);
    QStringList files;
    std::vector<std::vector<std::size_t>> copies(kMessages);
    qint64 inputBytes = 0, largest = 0;
    try {
        for (int n = 0; n < kMessages; ++n) {
            const QString path = dir.filePath(QStringLiteral("in/m%1.msg").arg(n, 3, 10, QLatin1Char('0')));
            msg::writeMessageFile(makeMessage(rng, n, copies[std::size_t(n)]), path);
            files << path;
            inputBytes += QFileInfo(path).size();
            largest = std::max(largest, QFileInfo(path).size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "engine_join_bench: %s\n", e.what());
        return 1;
    }

    PairedRuns runs;
    std::vector<double> floorTimes;
    const QString joinOut = dir.filePath(QStringLiteral("out/joined.msg"));
    for (int run = 0; run < kRuns; ++run) {
        if (!timePair(program, files, dir.path(), runs))
            return 1;
        ::sync();
        floorTimes.push_back(fileSystemWork(files, copies, std::uint64_t(QFileInfo(joinOut).size()), dir.path()));
    }
    const auto& [catTimes, durableTimes, joinTimes, ratios, catCpu, joinCpu] = runs;
    const double ratio = median(ratios);
    const double joinTime = median(joinTimes), durableTime = median(durableTimes), catTime = median(catTimes);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const double mb = double(inputBytes) / 1e6;
    std::printf("engine join input: %d messages, %.1f MB (largest %.0f KB), output %.1f MB, medians of %d runs\n",
                kMessages, mb, double(largest) / 1e3, double(QFileInfo(joinOut).size()) / 1e6, kRuns);
    std::printf("engine join: whole process %.2fx cat of the same bytes made durable (target <= %gx): "
                "plicato-msg join %.3f s, cat > out && sync -d out %.3f s (paired ratios %.2f to %.2f)%s\n",
                ratio, kTarget, joinTime, durableTime, *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), ratio <= kTarget ? "" : "  MISSED");
    std::printf("engine join: %.2fx cat alone, its output left unwritten (cat %.3f s)\n", joinTime / catTime, catTime);
    std::printf("engine join CPU time: %.2fx cat's (join %.3f s, cat and sync %.3f s)\n",
                median(joinCpu) / std::max(median(catCpu), 1e-3), median(joinCpu), median(catCpu));
    std::printf("engine join: the file-system work alone (inputs read, attachment copies written and removed, output "
                "written and flushed) %.3f s = %.2fx durable cat; the message work adds %.3f s\n",
                median(floorTimes), median(floorTimes) / durableTime, joinTime - median(floorTimes));
    std::printf("engine join peak memory (the largest process): %.0f MB resident\n",
                double(usage.ru_maxrss) / 1024.0);

    const QString corpusFolder = dir.filePath(QStringLiteral("corpus"));
    const QStringList corpus = corpusInputs(corpusFolder);
    if (corpus.isEmpty()) {
        std::puts("engine join of corpus messages: skipped (no corpus at " PLICATO_SHARED_DIR "/corpus)");
        return ratio <= kTarget ? 0 : 1;
    }
    PairedRuns corpusRuns;
    for (int run = 0; run < kRuns; ++run)
        if (!timePair(program, corpus, corpusFolder, corpusRuns, true))
            return 1;
    qint64 corpusBytes = 0;
    for (const QString& f : corpus)
        corpusBytes += QFileInfo(f).size();
    const double corpusRatio = median(corpusRuns.ratios);
    std::printf("engine join of %d corpus messages (%.1f MB): whole process %.2fx cat of the same bytes made durable "
                "(target <= %gx): plicato-msg join %.3f s, cat > out && sync -d out %.3f s; CPU time %.2fx cat's%s\n",
                kMessages, double(corpusBytes) / 1e6, corpusRatio, kTarget, median(corpusRuns.joinTimes),
                median(corpusRuns.durableTimes),
                median(corpusRuns.joinCpu) / std::max(median(corpusRuns.catCpu), 1e-3),
                corpusRatio <= kTarget ? "" : "  MISSED");
    return ratio <= kTarget && corpusRatio <= kTarget ? 0 : 1;
}
