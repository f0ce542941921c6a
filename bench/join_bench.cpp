// Joins N and 2N in-memory messages (10 KB bodies, 5 recipients each) through the join
// engine on the scripted server, and prints time(2N)/time(N). Appending must cost time
// linear in what is appended, so the ratio stays near 2; the target is at most 2.2.

#include "join/scriptedserver.h"
#include "support/scripteddialogs.h"

#include "core/busysignal.h"
#include "filelist/filelistmodel.h"
#include "join/joinengine.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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

// Writes over a buffer larger than the processor caches, so that every timed run starts
// from cold caches: otherwise the N run's working set (about 10 MB of joined text) may
// still sit in the cache while the 2N run's does not, and the ratio would measure the
// cache size rather than the join.
void evictCaches()
{
    static std::vector<char> buffer(64 * 1024 * 1024);
    static char value = 0;
    ++value;
    std::fill(buffer.begin(), buffer.end(), value);
    benchmark::DoNotOptimize(buffer.data());
}

void BM_Join(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir out;
    test::ScriptedServer server;
    server.install();
    server.saveBodyLengthOnly = true;
    server.recordCalls = false;
    FileListModel list;
    for (int i = 1; i <= count; ++i) {
        const QString path = QStringLiteral("/in-memory/%1.msg").arg(i);
        server.put(path, benchMessage(i));
        list.appendPath(path);
    }
    test::ScriptedDialogs dialogs;
    BusyFlag busy;
    NullProgressSink progress;
    JoinEngine engine(list, dialogs, busy, progress, [] {});
    const qsizetype expectedBodyLength = count * 10 * 1024 + (count - 1) * 4;  // bodies and "\r\n\r\n"

    evictCaches();
    for (auto _ : state) {
        engine.PushButton2_Click(out.path());
        state.PauseTiming();
        if (engine.lastRunFailures() != 0 || !engine.lastRunCreatedOutput()
            || server.savedBodyLengths[engine.lastOutputPath()] != expectedBodyLength)
            state.SkipWithError("the join reported failures");
        server.calls.clear();
        server.savedBodyLengths.clear();
        dialogs.boxes.clear();
        evictCaches();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
// N and 2N alternate, and each pair of neighbouring runs gives one ratio: both halves
// of a pair see much the same load on the machine, and the median of the pairs leaves
// out the bursts of other work that land on one side only.
constexpr int kPairs = 7;
void pairedArguments(benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < kPairs; ++i)
        b->Arg(kN)->Arg(2 * kN);
}
BENCHMARK(BM_Join)->Apply(pairedArguments)->Unit(benchmark::kMillisecond)->MinTime(0.1);

// Forwards to the console and keeps the time per run of every benchmark run, in order.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Measure {
        std::string args;
        double cpu;
        double real;
    };
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                measures.push_back({run.run_name.args, run.GetAdjustedCPUTime(), run.GetAdjustedRealTime()});
        ConsoleReporter::ReportRuns(runs);
    }
    std::vector<Measure> measures;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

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
    std::vector<double> cpuRatios;
    std::vector<double> realRatios;
    const auto& m = reporter.measures;
    for (std::size_t i = 0; i + 1 < m.size(); ++i) {
        if (m[i].args == small && m[i + 1].args == large) {
            cpuRatios.push_back(m[i + 1].cpu / m[i].cpu);
            realRatios.push_back(m[i + 1].real / m[i].real);
        }
    }
    if (cpuRatios.empty()) {
        std::printf("join ratio: not measured\n");
        return 1;
    }
    // The machine may be shared: the verdict uses CPU time, which waiting for a core does
    // not inflate; the wall-clock ratio is shown beside it.
    const double ratio = median(cpuRatios);
    const double wallRatio = median(realRatios);
    std::printf("join ratio time(%d)/time(%d) = %.2f CPU, %.2f wall, median of %zu pairs (target <= %.1f): %s\n",
                2 * kN, kN, ratio, wallRatio, cpuRatios.size(), kTargetRatio,
                ratio <= kTargetRatio ? "ok" : "TOO SLOW");
    return ratio <= kTargetRatio ? 0 : 1;
}
