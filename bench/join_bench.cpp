// Joins N and 2N in-memory messages (10 KB bodies, 5 recipients each) through the join
// engine on the scripted server, and prints time(2N)/time(N). Appending must cost time
// linear in what is appended, so the ratio stays near 2; the target is at most 2.2.

#include "join/scripteddialogs.h"
#include "join/scriptedserver.h"

#include "filelist/filelistmodel.h"
#include "join/joinengine.h"
#include "shell/pointer.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace plicato;

constexpr int kN = 500;
constexpr double kTargetRatio = 2.2;

// One 10 KB body text that every message shares: the measure is then the join's own
// work per message, not whether N distinct bodies happen to fit in the processor cache.
const QString& sharedBody()
{
    static const QString body = [] {
        QString text;
        while (text.size() < 10 * 1024)
            text += QStringLiteral("A line of the message body with some ordinary words in it.\r\n");
        text.truncate(10 * 1024);
        return text;
    }();
    return body;
}

test::ScriptedMessage benchMessage(int index)
{
    test::ScriptedMessage m;
    m.subject = QStringLiteral("Message %1").arg(index);
    m.body = sharedBody();
    QStringList people;
    for (int p = 1; p <= 5; ++p)
        people.append(QStringLiteral("Person %1 <person%1.%2@example.org>").arg(p).arg(index));
    m.to = people.join(QStringLiteral("; "));
    m.cc = people.mid(0, 2).join(QStringLiteral("; "));
    return m;
}

void BM_Join(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir out;
    test::ScriptedServer server;
    server.install();
    server.saveBodyLengthOnly = true;
    FileListModel list;
    for (int i = 1; i <= count; ++i) {
        const QString path = QStringLiteral("/in-memory/%1.msg").arg(i);
        server.put(path, benchMessage(i));
        list.appendPath(path);
    }
    test::ScriptedDialogs dialogs;
    WindowPointer pointer;
    NullProgressSink progress;
    JoinEngine engine(list, dialogs, pointer, progress, [] {});
    const qsizetype expectedBodyLength = count * 10 * 1024 + (count - 1) * 4;  // bodies and "\r\n\r\n"

    for (auto _ : state) {
        engine.PushButton2_Click(out.path());
        state.PauseTiming();
        if (engine.lastRunFailures() != 0 || !engine.lastRunCreatedOutput()
            || server.savedBodyLengths[engine.lastOutputPath()] != expectedBodyLength)
            state.SkipWithError("the join reported failures");
        server.calls.clear();
        server.savedBodyLengths.clear();
        dialogs.boxes.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
// N and 2N alternate five times, and each keeps its fastest run, so that a burst of
// other work on the machine does not land on one side of the ratio only.
BENCHMARK(BM_Join)
    ->Arg(kN)->Arg(2 * kN)->Arg(kN)->Arg(2 * kN)->Arg(kN)->Arg(2 * kN)->Arg(kN)->Arg(2 * kN)->Arg(kN)->Arg(2 * kN)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3);

// Forwards to the console and keeps the fastest mean time per run of each item count.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                keepFastest(realTimes, run.run_name.args, run.GetAdjustedRealTime());
                keepFastest(cpuTimes, run.run_name.args, run.GetAdjustedCPUTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    static void keepFastest(std::map<std::string, double>& times, const std::string& key, double time)
    {
        const auto it = times.find(key);
        if (it == times.end() || time < it->second)
            times[key] = time;
    }
    std::map<std::string, double> realTimes;
    std::map<std::string, double> cpuTimes;
};

}  // namespace

int main(int argc, char** argv)
{
    // Memory freed by one run stays with the process for the next, so that neither side
    // of the ratio pays the system for fresh pages more than the other.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string small = std::to_string(kN);
    const std::string large = std::to_string(2 * kN);
    if (!reporter.cpuTimes.count(small) || !reporter.cpuTimes.count(large)) {
        std::printf("join ratio: not measured\n");
        return 1;
    }
    // The machine may be shared: the verdict uses CPU time, which waiting for a core does
    // not inflate; the wall-clock ratio is shown beside it.
    const double ratio = reporter.cpuTimes[large] / reporter.cpuTimes[small];
    const double wallRatio = reporter.realTimes[large] / reporter.realTimes[small];
    std::printf("join ratio time(%d)/time(%d) = %.2f CPU, %.2f wall (target <= %.1f): %s\n", 2 * kN, kN, ratio,
                wallRatio, kTargetRatio, ratio <= kTargetRatio ? "ok" : "TOO SLOW");
    return ratio <= kTargetRatio ? 0 : 1;
}
