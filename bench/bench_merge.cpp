// bench_merge: the merge tool's `both` job on a large workbook, by stage in this process and
// end to end as `qinghe-merge-cli both`, beside the same job done with pandas, in one run.
// scripts/bench_merge.sh builds everything, makes the workbook and runs this; see
// bench/README.md.
//
// usage: bench_merge WORKBOOK --cli PATH [--pandas SCRIPT --python PATH] [--runs N]
//                    [--work DIR] [--first SHEET] [--second SHEET] [--key FIELD]
//                    [--baseline CLI] [--cores N]
// --baseline times another build of the tool (an earlier version) the same way, in the same
// run; --cores N runs everything (the stages in this process too) on the first N processors
// this process may use.
#include "bench/ProcessMemory.h"
#include "merge/ComparisonTable.h"
#include "merge/MergeInput.h"
#include "merge/MergedTable.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"
#include "output/XlsxWriter.h"
#include "source/WorkbookConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Measure
{
    double seconds = 0;
    double peakMegabytes = 0;
    int status = -1;
};

// Runs a program to its end with its output thrown away; wall time and its peak resident set.
Measure runProcess(const QStringList& command)
{
    std::vector<QByteArray> bytes;
    for (const QString& arg : command)
        bytes.push_back(arg.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    std::fflush(stdout); // or the child's copy of the buffer is printed again
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec: this process may have threads.
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Measure m;
    m.seconds = clock.nsecsElapsed() / 1e9;
    m.peakMegabytes = usage.ru_maxrss / 1024.0; // kilobytes on Linux
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

// Keeps this process, and so every program it starts, on the first n processors it may use.
void useFirstProcessors(int n)
{
    cpu_set_t allowed, chosen;
    CPU_ZERO(&chosen);
    sched_getaffinity(0, sizeof allowed, &allowed);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < n; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    sched_setaffinity(0, sizeof chosen, &chosen);
}

struct Options
{
    QString workbook, cli, pandas, python, baseline, work = QDir::tempPath();
    int cores = 0; // 0: every processor
    QString first = QStringLiteral("工资$"), second = QStringLiteral("其他工资$");
    QString key = QStringLiteral("姓名");
    int runs = 3;
};

Options parse(const QStringList& args)
{
    Options o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto next = [&] {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "%s needs a value\n", qPrintable(a));
                std::exit(2);
            }
            return args[++i];
        };
        if (a == "--cli")
            o.cli = next();
        else if (a == "--pandas")
            o.pandas = next();
        else if (a == "--python")
            o.python = next();
        else if (a == "--baseline")
            o.baseline = next();
        else if (a == "--cores")
            o.cores = std::max(0, next().toInt());
        else if (a == "--runs")
            o.runs = std::max(1, next().toInt());
        else if (a == "--work")
            o.work = next();
        else if (a == "--first")
            o.first = next();
        else if (a == "--second")
            o.second = next();
        else if (a == "--key")
            o.key = next();
        else
            o.workbook = a;
    }
    if (o.workbook.isEmpty() || o.cli.isEmpty()) {
        std::fprintf(stderr, "usage: bench_merge WORKBOOK --cli PATH [--pandas SCRIPT --python "
                             "PATH] [--runs N] [--work DIR]\n");
        std::exit(2);
    }
    return o;
}

// The merged table's fields: the first half of the first sheet's fields, then those of the
// second sheet not ticked in the first (a field ticked on both sides would be refused). Asked
// of the CLI, so that this process stays small until the end-to-end runs are done: a child
// forked from a large process is charged with its parent's resident pages.
std::map<QString, QStringList> tickedFields(const Options& o)
{
    auto fieldsOf = [&](const QString& sheet) {
        QProcess process;
        process.start(o.cli, {"fields", o.workbook, sheet});
        process.waitForFinished(-1);
        if (process.exitCode() != 0) {
            std::fprintf(stderr, "%s", process.readAllStandardError().constData());
            std::exit(1);
        }
        return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    };
    std::map<QString, QStringList> ticked;
    const QStringList firstNames = fieldsOf(o.first);
    ticked[o.first] = firstNames.mid(0, (firstNames.size() + 1) / 2);
    for (const QString& name : fieldsOf(o.second))
        if (!ticked[o.first].contains(name))
            ticked[o.second] << name;
    return ticked;
}

// VmHWM (peak resident set) or VmRSS (resident now) in MiB.
double statusMegabytes(const char* field)
{
    return statusKiB(field) / 1024.0;
}

// Starts the peak resident set over from the resident set now, so that each run of the
// stages shows its own peak rather than that of the runs before it (Linux 4.0 on; elsewhere
// the peak stays the process's).
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

enum Stage
{
    Read,
    Compare,
    Merge,
    Save,
    StageCount
};

struct Stages
{
    double seconds[StageCount] = {};
    // The peak resident set at the end of each stage (since the run began) and the resident
    // set then, in MiB.
    double peak[StageCount] = {}, resident[StageCount] = {};
    double start = 0; // resident set when the run began

    double total() const
    {
        double sum = 0;
        for (const double s : seconds)
            sum += s;
        return sum;
    }
    void end(Stage stage, QElapsedTimer& clock)
    {
        seconds[stage] = clock.nsecsElapsed() / 1e9;
        peak[stage] = statusMegabytes("VmHWM");
        resident[stage] = statusMegabytes("VmRSS");
        clock.restart();
    }
};

Stages runStages(const Options& o, const QString& output,
                 const std::map<QString, QStringList>& ticked)
{
    Stages s;
    resetPeak();
    s.start = statusMegabytes("VmRSS");
    QElapsedTimer clock;
    clock.start();
    WorkbookConnection connection;
    connection.Connect(o.workbook);
    // The request the CLI's `both` makes: both tables read once (at once where they may be),
    // shared by the two generations, with the match of the first kept for the second.
    GenerationRequest request;
    request.mergeSheets = {o.first, o.second};
    request.sheetList = connection.SheetNames();
    for (const QString& name : request.sheetList)
        request.tickedFields << (ticked.count(name) ? ticked.at(name) : QStringList());
    request.key = KeyFields::Of({o.key});
    MergeInput input = MakeMergeInput(request, connection);
    s.end(Read, clock);

    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    GenerateComparisonTable(input, link, progress);
    s.end(Compare, clock);

    GenerateMergedTable(input, link, progress);
    s.end(Merge, clock);

    input.openTable = nullptr; // as the CLI does before it saves
    connection.Close();
    SaveWorkbookAsXlsx(workbook, output);
    s.end(Save, clock);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    const Options o = parse(args);
    if (o.cores > 0)
        useFirstProcessors(o.cores);
    QDir().mkpath(o.work);

    std::printf("workbook: %s\n\n", qPrintable(o.workbook));
    const std::map<QString, QStringList> ticked = tickedFields(o);

    // End to end first, while this process is small (see tickedFields).
    QStringList cli = {o.cli,
                       "both",
                       o.workbook,
                       "--first",
                       o.first,
                       "--second",
                       o.second,
                       "--key",
                       o.key,
                       "--output",
                       o.work + "/bench-cli.xlsx"};
    for (const auto& [sheet, fields] : ticked)
        for (const QString& field : fields)
            cli << "--tick" << sheet + ":" + field;
    // Best time and highest peak of N runs, alternating with the baseline when there is one.
    Measure ours, baseline;
    for (int run = 0; run < o.runs; ++run) {
        for (Measure* best : {&ours, &baseline}) {
            if (best == &baseline && o.baseline.isEmpty())
                continue;
            QStringList command = cli;
            if (best == &baseline)
                command[0] = o.baseline;
            const Measure m = runProcess(command);
            if (m.status != 0) {
                std::fprintf(stderr, "%s both failed with status %d\n", qPrintable(command[0]),
                             m.status);
                return 1;
            }
            if (run == 0 || m.seconds < best->seconds)
                best->seconds = m.seconds;
            best->peakMegabytes = std::max(best->peakMegabytes, m.peakMegabytes);
        }
    }
    Measure pandas;
    const bool withPandas = !o.pandas.isEmpty() && !o.python.isEmpty();
    if (withPandas) {
        pandas = runProcess({o.python, o.pandas, o.workbook, o.first, o.second, o.key,
                             o.work + "/bench-pandas.xlsx", ticked.at(o.first).join(','),
                             ticked.at(o.second).join(',')});
        if (pandas.status != 0) {
            std::fprintf(stderr, "the pandas job failed with status %d\n", pandas.status);
            return 1;
        }
    }

    // Times of the fastest run; memory of the first, the only one that starts from a fresh
    // heap (what a run frees stays partly mapped for the next).
    Stages best, firstRun;
    for (int run = 0; run < o.runs; ++run) {
        try {
            const Stages s = runStages(o, o.work + "/bench-stages.xlsx", ticked);
            if (run == 0)
                firstRun = s;
            if (run == 0 || s.total() < best.total())
                best = s;
        } catch (const EngineError& e) {
            std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
            return 1;
        }
    }
    std::printf("stages in one process (seconds: best of %d runs; memory: first run)   seconds   "
                "peak so far (MB)   resident after (MB)\n",
                o.runs);
    const char* const names[StageCount] = {"read both sheets", "generate comparison (Sheet1)",
                                           "generate merged table (Sheet2)", "save .xlsx"};
    std::printf("  %-34s %8s %12.0f %16.0f\n", "(start)", "", firstRun.start, firstRun.start);
    for (int stage = 0; stage < StageCount; ++stage)
        std::printf("  %-34s %8.3f %12.0f %16.0f\n", names[stage], best.seconds[stage],
                    firstRun.peak[stage], firstRun.resident[stage]);
    std::printf("  %-34s %8.3f\n\n", "total", best.total());

    std::printf("end to end (best of %d; pandas once)  time (s)   peak memory (MB)%s\n", o.runs,
                o.cores > 0 ? qPrintable(QStringLiteral("   on %1 processors").arg(o.cores)) : "");
    std::printf("  %-34s %8.2f %12.0f\n", "qinghe-merge-cli both", ours.seconds,
                ours.peakMegabytes);
    if (!o.baseline.isEmpty()) {
        std::printf("  %-34s %8.2f %12.0f\n", "baseline both", baseline.seconds,
                    baseline.peakMegabytes);
        std::printf("  %-34s %7.1fx %11.2fx\n", "ratio to the baseline",
                    baseline.seconds / ours.seconds, ours.peakMegabytes / baseline.peakMegabytes);
    }
    if (!withPandas)
        return 0;
    std::printf("  %-34s %8.2f %12.0f\n", "pandas + xlrd + openpyxl", pandas.seconds,
                pandas.peakMegabytes);
    std::printf("  %-34s %7.1fx %11.2fx\n", "ratio (speed-up, memory share)",
                pandas.seconds / ours.seconds, ours.peakMegabytes / pandas.peakMegabytes);
    return 0;
}
