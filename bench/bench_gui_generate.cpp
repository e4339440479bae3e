// bench_gui_generate: both generators run from the main window's buttons into an output
// window, against the same generations run by the engine alone into a bare output workbook.
// The window adds what a user sees: events processed once per row, the progress bar, and the
// output view following the table as it fills. scripts/bench_gui.sh makes the workbook and
// runs this offscreen; see bench/README.md.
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
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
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

MergeInput engineInput(MainWindow& form, const Options& o)
{
    MergeInput input;
    input.connection = &form.workbook;
    input.mergeSheets = {o.first, o.second};
    for (int i = 0; i < form.sheetList->count(); ++i) {
        input.sheetList << form.sheetList->item(i)->text();
        QStringList ticked;
        if (QListWidget* list = form.fieldCheckLists().value(i))
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->checkState() == Qt::Checked)
                    ticked << list->item(row)->text();
        input.tickedFields << ticked;
    }
    const QString key = o.key;
    input.key = KeyFields::Of({key});
    return input;
}

template <typename Work> double seconds(Work work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e9;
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

    double engineCompare = 1e9, engineMerge = 1e9, windowCompare = 1e9, windowMerge = 1e9;
    int rows = 0;
    for (int run = 0; run < o.runs; ++run) {
        const MergeInput input = engineInput(form, o);
        OutputWorkbook workbook;
        OutputWorkbookLink link(workbook);
        ProgressObserver silent;
        engineCompare =
            std::min(engineCompare, seconds([&] { GenerateComparisonTable(input, link, silent); }));
        engineMerge =
            std::min(engineMerge, seconds([&] { GenerateMergedTable(input, link, silent); }));
        rows = workbook.lastRow(0) + workbook.lastRow(1);

        form.MergeSheets = input.mergeSheets;
        form.openOutputButton->setEnabled(true);
        form.onOpenOutputClicked();
        OutputWindow* window = form.OutputWorkbookWindow;
        windowCompare =
            std::min(windowCompare, seconds([&] { form.onGenerateComparisonClicked(); }));
        windowMerge = std::min(windowMerge, seconds([&] { form.onGenerateMergedClicked(); }));
        if (window->workbook().lastRow(0) + window->workbook().lastRow(1) != rows) {
            std::fprintf(stderr, "the window's tables differ from the engine's\n");
            return 1;
        }
        window->workbook().setModified(false);
        window->close();
        QCoreApplication::processEvents();
    }
    if (UiSeams::messageCount() != messagesBefore) {
        std::fprintf(stderr, "a message interrupted the run: %s\n",
                     qPrintable(UiSeams::lastMessage()));
        return 1;
    }

    std::printf("generation of both tables, %d output rows, best of %d runs, seconds\n", rows,
                o.runs);
    std::printf("%-22s %10s %10s %8s\n", "", "engine", "window", "ratio");
    std::printf("%-22s %10.3f %10.3f %8.2f\n", "comparison (Sheet1)", engineCompare, windowCompare,
                windowCompare / engineCompare);
    std::printf("%-22s %10.3f %10.3f %8.2f\n", "merged (Sheet2)", engineMerge, windowMerge,
                windowMerge / engineMerge);
    const double engine = engineCompare + engineMerge, window = windowCompare + windowMerge;
    std::printf("%-22s %10.3f %10.3f %8.2f\n", "both", engine, window, window / engine);
    return 0;
}
