// bench_gui_generate: both generators run from the main window's buttons into an output
// window, against the same generations run by the engine alone into a bare output workbook.
// Both keep the tables they read between runs. The window adds what a user sees: the staged
// cells and row blocks carried into the output workbook on the GUI thread, the match report
// whose verdict the status line tells at the end, the progress bar, and the output view
// following the table as it fills. It also measures the longest time the GUI thread did not get to
// its events during a generation (a 1 ms timer's longest gap). scripts/bench_gui.sh makes the
// workbook and runs this offscreen; see bench/README.md.
//
// usage: bench_gui_generate WORKBOOK [--runs N] [--first SHEET] [--second SHEET] [--key FIELD]
#include "app/MainWindow.h"
#include "app/OutputWindow.h"
#include "app/UiSeams.h"
#include "merge/ComparisonTable.h"
#include "merge/MergedTable.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

struct Options
{
    QString workbook;
    int runs = 3;
    QString first = QStringLiteral("工资$"), second = QStringLiteral("其他工资$");
    QString key = QStringLiteral("姓名");
};

// The merged table's ticks: every field of the first sheet, and those of the second sheet
// that the first lacks (a field ticked on both sides would be refused).
void tickFields(MainWindow& form, const Options& o)
{
    const QListWidget* sheets = form.sheetList;
    QStringList firstFields;
    for (const QString& name : {o.first, o.second}) {
        for (int i = 0; i < sheets->count(); ++i) {
            if (sheets->item(i)->text() != name)
                continue;
            QListWidget* list = form.fieldCheckLists().value(i);
            for (int row = 0; list && row < list->count(); ++row) {
                QListWidgetItem* item = list->item(row);
                const bool tick = name == o.first || !firstFields.contains(item->text());
                item->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
                if (name == o.first)
                    firstFields << item->text();
            }
        }
    }
}

// The request the window's generate buttons make, for the engine's runs.
GenerationRequest engineRequest(MainWindow& form, const Options& o)
{
    GenerationRequest request;
    request.mergeSheets = {o.first, o.second};
    for (int i = 0; i < form.sheetList->count(); ++i) {
        request.sheetList << form.sheetList->item(i)->text();
        QStringList ticked;
        if (QListWidget* list = form.fieldCheckLists().value(i))
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->checkState() == Qt::Checked)
                    ticked << list->item(row)->text();
        request.tickedFields << ticked;
    }
    request.key = KeyFields::Of({o.key});
    // The options as the window has them ticked.
    request.matchOptions = form.matchOptions();
    request.numbersAsNumbers = form.numbersBox->isChecked();
    request.sideTitles = form.sideTitlesBox->isChecked();
    return request;
}

template <typename Work> double seconds(Work work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e9;
}

struct WindowRun
{
    double seconds = 0;
    double longestBlockMs = 0; // the longest the GUI thread's events waited
    double clickMs = 0;        // of which the button's handler, which reads the tables
    double stepMs = 0;         // the longest step carrying staged cells into the output
};

// One generation from the window's button, until the window is put back; meanwhile a 1 ms
// timer notes the longest gap between its ticks.
template <typename Click> WindowRun windowGeneration(MainWindow& form, Click click)
{
    QElapsedTimer clock, gap;
    WindowRun run;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        run.longestBlockMs = std::max(run.longestBlockMs, gap.nsecsElapsed() / 1e6);
        gap.start();
    });
    clock.start();
    gap.start();
    ticker.start();
    click();
    run.clickMs = clock.nsecsElapsed() / 1e6;
    while (form.isGenerating())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.longestBlockMs = std::max(run.longestBlockMs, gap.nsecsElapsed() / 1e6);
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.stepMs = double(form.longestGenerationStepMs());
    return run;
}

WindowRun best(const WindowRun& a, const WindowRun& b)
{
    // The fastest run, and the longest block of any run.
    return {std::min(a.seconds, b.seconds), std::max(a.longestBlockMs, b.longestBlockMs),
            std::max(a.clickMs, b.clickMs), std::max(a.stepMs, b.stepMs)};
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    initApplicationLook();
    Options o;
    const QStringList args = application.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto next = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == "--runs")
            o.runs = std::max(1, next().toInt());
        else if (a == "--first")
            o.first = next();
        else if (a == "--second")
            o.second = next();
        else if (a == "--key")
            o.key = next();
        else
            o.workbook = a;
    }
    if (o.workbook.isEmpty()) {
        std::fprintf(stderr, "usage: bench_gui_generate WORKBOOK [--runs N] [--first SHEET] "
                             "[--second SHEET] [--key FIELD]\n");
        return 2;
    }

    MainWindow form;
    form.show();
    UiSeams::setNextFileName(o.workbook);
    form.onChooseWorkbookClicked();
    if (form.sheetList->count() < 2) {
        std::fprintf(stderr, "the workbook has fewer than two sheets\n");
        return 1;
    }
    tickFields(form, o);
    form.keyFieldEdit->setText(o.key);
    // Any message box would stop the run: answer it and report it.
    for (int i = 0; i < 8; ++i)
        UiSeams::setNextAnswer(QMessageBox::Ok);
    const int messagesBefore = UiSeams::messageCount();

    double engineCompare = 1e9, engineMarked = 1e9, engineMerge = 1e9;
    WindowRun windowCompare{1e9, 0}, windowMarked{1e9, 0}, windowMerge{1e9, 0};
    int rows = 0;
    // The engine keeps its tables between runs as the window does between generations, so
    // that neither side's best run reads the workbook: both time the generation alone.
    const auto engineTables = std::make_shared<OpenTables>();
    const auto engineRun =
        [&](GenerationRequest request, OutputWorkbook& workbook,
            GenerationSummary (*generate)(const MergeInput&, OutputLink&, ProgressObserver&)) {
            OutputWorkbookLink link(workbook);
            ProgressObserver silent;
            return seconds([&] {
                const MergeInput input = MakeMergeInput(request, form.workbook, engineTables);
                generate(input, link, silent);
            });
        };
    const GenerationRequest request = engineRequest(form, o);
    GenerationRequest markedRequest = request;
    markedRequest.markDifferences = true;
    for (int run = 0; run < o.runs; ++run) {
        OutputWorkbook workbook;
        engineCompare =
            std::min(engineCompare, engineRun(request, workbook, GenerateComparisonTable));
        engineMerge = std::min(engineMerge, engineRun(request, workbook, GenerateMergedTable));
        rows = workbook.lastRow(0) + workbook.lastRow(1);
        OutputWorkbook marked;
        engineMarked =
            std::min(engineMarked, engineRun(markedRequest, marked, GenerateComparisonTable));

        form.MergeSheets = request.mergeSheets;
        form.onOpenOutputClicked();
        OutputWindow* window = form.OutputWorkbookWindow;
        form.markDifferencesBox->setChecked(false);
        windowCompare = best(windowCompare,
                             windowGeneration(form, [&] { form.onGenerateComparisonClicked(); }));
        windowMerge =
            best(windowMerge, windowGeneration(form, [&] { form.onGenerateMergedClicked(); }));
        if (window->workbook().lastRow(0) + window->workbook().lastRow(1) != rows) {
            std::fprintf(stderr, "the window's tables differ from the engine's: %d rows, not %d\n",
                         window->workbook().lastRow(0) + window->workbook().lastRow(1), rows);
            return 1;
        }
        window->workbook().setModified(false);
        window->close();
        // Gone before the next 打开Excel, which would bring a window still there forward.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        form.onOpenOutputClicked();
        window = form.OutputWorkbookWindow;
        form.markDifferencesBox->setChecked(true);
        windowMarked =
            best(windowMarked, windowGeneration(form, [&] { form.onGenerateComparisonClicked(); }));
        form.markDifferencesBox->setChecked(false);
        if (window->workbook().lastRow(0) != marked.lastRow(0)) {
            std::fprintf(stderr, "the window's marked table differs from the engine's\n");
            return 1;
        }
        window->workbook().setModified(false);
        window->close();
        // Gone before the next 打开Excel, which would bring a window still there forward.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (UiSeams::messageCount() != messagesBefore) {
        std::fprintf(stderr, "a message interrupted the run: %s\n",
                     qPrintable(UiSeams::lastMessage()));
        return 1;
    }

    std::printf("generation of both tables, %d output rows, best of %d runs, seconds\n", rows,
                o.runs);
    std::printf("%-24s %8s %8s %6s %10s %10s %10s\n", "", "engine", "window", "ratio", "block ms",
                "click ms", "step ms");
    const auto line = [](const char* name, double engine, const WindowRun& window) {
        std::printf("%-24s %8.3f %8.3f %6.2f %10.1f %10.1f %10.1f\n", name, engine, window.seconds,
                    window.seconds / engine, window.longestBlockMs, window.clickMs, window.stepMs);
    };
    line("comparison (Sheet1)", engineCompare, windowCompare);
    line("comparison, marked", engineMarked, windowMarked);
    line("merged (Sheet2)", engineMerge, windowMerge);
    return 0;
}
