// The join through the message engine against `cat` of the same input bytes into one
// file, both measured in this run. 200 realistic messages (bodies, recipients, a few
// attachments, now and then an embedded message) are written with our own writer, then
// joined with the steps of "Start Joining": remove an earlier output, open each file as
// an item, append body, To, CC and subject, copy the attachments over through a temporary
// folder, save.
// Prints the ratio of the best of five runs of each (the machine may be shared: the best
// run is the one least disturbed) and, for information, the ratio of the CPU time used;
// exits non-zero when the elapsed-time ratio misses its target (<= 4x).

#include "mail/msg/compose.h"
#include "mail/msg/message.h"
#include "mail/server/engineapplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace plicato;

namespace {

constexpr int kMessages = 200;
constexpr int kRuns = 5;
constexpr double kTarget = 4.0;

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

msg::Message makeMessage(QRandomGenerator& rng, int n)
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
    for (int i = 0; i < attachments; ++i)
        msg::appendAttachment(m, msg::fileAttachment(QStringLiteral("Document %1-%2.%3")
                                                         .arg(n)
                                                         .arg(i)
                                                         .arg(QLatin1String(extensions[rng.bounded(6)])),
                                                     randomBytes(rng, 2000 + rng.bounded(120000))));
    if (n % 10 == 0) {
        msg::NewMessage inner;
        inner.subject = QStringLiteral("Forwarded note %1").arg(n);
        inner.body = paragraph(rng, 200);
        inner.to.push_back({QStringLiteral("Someone"), QStringLiteral("someone@example.com")});
        msg::appendAttachment(m, msg::embeddedAttachment(msg::composeMessage(inner), inner.subject));
    }
    return m;
}

double lastSaveSeconds = 0;

void joinFiles(const QStringList& files, const QString& output, const QString& tempFolder)
{
    // As the join does before it begins: an earlier joined.msg is removed.
    QFile::remove(output);
    mailserver::EngineApplication app;
    auto joined = app.createItemFromTemplate(files.front());
    joined->setBodyFormat(2);
    for (qsizetype i = 1; i < files.size(); ++i) {
        auto current = app.createItemFromTemplate(files[i]);
        joined->appendBody(QStringLiteral("\r\n\r\n") + current->body());
        joined->appendTo(QStringLiteral(" ; ") + current->to());
        joined->appendCc(QStringLiteral(" ; ") + current->cc());
        joined->appendSubject(QStringLiteral(" ; ") + current->subject());
        const int count = current->attachments().count();
        for (int j = 1; j <= count; ++j) {
            const QString temp = tempFolder + QLatin1Char('/') + current->attachments().item(j)->fileName();
            current->attachments().item(j)->saveAsFile(temp);
            joined->attachments().add(temp);
            QFile::remove(temp);
        }
    }
    QElapsedTimer save;
    save.start();
    joined->saveAs(output);
    lastSaveSeconds = double(save.nsecsElapsed()) / 1e9;
}

double best(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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
    QRandomGenerator rng(20240305);
    QStringList files;
    qint64 inputBytes = 0, largest = 0;
    try {
        for (int n = 0; n < kMessages; ++n) {
            const QString path = dir.filePath(QStringLiteral("in/m%1.msg").arg(n, 3, 10, QLatin1Char('0')));
            msg::writeMessageFile(makeMessage(rng, n), path);
            files << path;
            inputBytes += QFileInfo(path).size();
            largest = std::max(largest, QFileInfo(path).size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "engine_join_bench: %s\n", e.what());
        return 1;
    }

    std::vector<double> catTimes, joinTimes, catCpu, joinCpu, saveTimes;
    const QString catOut = dir.filePath(QStringLiteral("cat.out"));
    const QString joinOut = dir.filePath(QStringLiteral("joined.msg"));
    for (int run = 0; run < kRuns; ++run) {
        QProcess cat;
        cat.setStandardOutputFile(catOut);
        const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
        QElapsedTimer t;
        t.start();
        cat.start(QStringLiteral("cat"), files);
        if (!cat.waitForFinished(600000) || cat.exitCode() != 0) {
            std::fputs("engine_join_bench: cat failed\n", stderr);
            return 1;
        }
        catTimes.push_back(double(t.nsecsElapsed()) / 1e9);
        catCpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - childrenBefore);

        const double selfBefore = cpuSeconds(RUSAGE_SELF);
        t.restart();
        try {
            joinFiles(files, joinOut, dir.filePath(QStringLiteral("temp")));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "engine_join_bench: %s\n", e.what());
            return 1;
        }
        joinTimes.push_back(double(t.nsecsElapsed()) / 1e9);
        joinCpu.push_back(cpuSeconds(RUSAGE_SELF) - selfBefore);
        saveTimes.push_back(lastSaveSeconds);
    }
    const double catTime = best(catTimes), joinTime = best(joinTimes);
    const double ratio = joinTime / catTime;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double mb = double(inputBytes) / 1e6;
    std::printf("engine join input: %d messages, %.1f MB (largest %.0f KB), output %.1f MB, best of %d runs\n",
                kMessages, mb, double(largest) / 1e3, double(QFileInfo(joinOut).size()) / 1e6, kRuns);
    std::printf("engine join: %.2fx cat of the same bytes (target <= %gx): join %.3f s, cat %.3f s%s\n", ratio, kTarget,
                joinTime, catTime, ratio <= kTarget ? "" : "  MISSED");
    std::printf("engine join: saving the joined message (written to disk before it replaces the target) %.3f s of it\n",
                saveTimes[std::size_t(std::min_element(joinTimes.begin(), joinTimes.end()) - joinTimes.begin())]);
    std::printf("engine join CPU time: %.2fx cat's (join %.3f s, cat %.3f s)\n", best(joinCpu) / std::max(best(catCpu), 1e-3),
                best(joinCpu), best(catCpu));
    std::printf("engine join peak memory: %.0f MB resident\n", double(usage.ru_maxrss) / 1024.0);
    return ratio <= kTarget ? 0 : 1;
}
