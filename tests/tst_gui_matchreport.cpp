// The main window's matching options, the report of a generation (summary line and dialog),
// and opening a workbook from the command line or by dropping it on the window.
#include "guitestsupport.h"
#include "mergefixture.h"
#include "outputgrid.h"
#include "xlsbuilder.h"

#include "app/MainWindow.h"
#include "app/MatchReportDialog.h"
#include "app/OutputSheetModel.h"
#include "app/OutputWindow.h"
#include "app/UiSeams.h"
#include "headers/HeaderReviewDialog.h"
#include "headers/SheetOrderDialog.h"
#include "merge/MergedTable.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// Several tests open this workbook by its path and expect its sheets listed as 其他工资$ and 工资$.
// drop() works on copies of it, so nothing here writes to the original.
const QString kSample = QStringLiteral(QINGHE_TEST_DATA "/sample.xls");

// A report as a merged table of the window would return it.
MatchReport sampleReport(const MatchOptions& options)
{
    // The key of the first sheet decides the counts: 张三 is equal in both sheets, 李 is only a
    // prefix of 李四, and the third record has an empty key. The expected texts in
    // summaryAndDialog_data() are worked out from these three records, so a change here changes
    // them too.
    MergeFixture fixture;
    fixture.sheets = {{"工资$", sheetOf({"姓名|工资", "张三|n:1", "李|n:2", "|n:3"})},
                      {"奖金$", sheetOf({"姓名|奖金", "张三|n:9", "李四|n:8"})}};
    MergeInput input =
        fixture.input({"工资$", "奖金$"}, {{"工资$", {"姓名"}}, {"奖金$", {"奖金"}}});
    // The options travel inside the input, so they must be set before the table is generated. The
    // report is returned by value and outlives the local workbook it was made with.
    input.matchOptions = options;
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    return GenerateMergedTable(input, link, progress).report;
}

QStringList sheetNames(const MainWindow& form)
{
    QStringList names;
    for (int i = 0; i < form.sheetList->count(); ++i)
        names << form.sheetList->item(i)->text();
    return names;
}

// Delivers a drag of `urls` onto the window: whether it was accepted, and (when `drop`) the
// drop itself.
bool dragOnto(MainWindow& form, const QList<QUrl>& urls, bool drop)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = form.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    if (!enter.isAccepted() || !drop)
        return enter.isAccepted();
    QDropEvent dropEvent(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &dropEvent);
    return dropEvent.isAccepted();
}

// 张三 in both; 孙八 with an ideographic space in the first; 李 a prefix of 李四.
void writeKeysWorkbook(const QString& path)
{
    // One string table serves both sheets, and each text cell refers to its entry by position.
    // Equal texts are not shared: 姓名 is entry 0 for the first sheet and entry 5 for the second.
    std::vector<QString> strings;
    auto body = [&strings](const QList<QStringList>& rows) {
        QByteArray cells;
        // Digits below the header are numbers: 工资 and 奖金 are number fields.
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c) {
                bool isNumber = false;
                const double number = rows[r][c].toDouble(&isNumber);
                // The row test keeps the header as text whatever it looks like. Below it "1"
                // becomes a number cell and takes no entry in the string table, while 张三 does.
                if (r > 0 && isNumber) {
                    cells += xls::number(quint16(r), quint16(c), number);
                    continue;
                }
                strings.push_back(rows[r][c]);
                cells += xls::labelSst(quint16(r), quint16(c), quint32(strings.size() - 1));
            }
        return cells;
    };
    const QByteArray first =
        body({{"姓名", "工资"}, {"张三", "1"}, {"孙八\u3000", "2"}, {"李", "3"}});
    const QByteArray second = body({{"姓名", "奖金"}, {"张三", "7"}, {"孙八", "8"}, {"李四", "9"}});
    // Both bodies must be built before this, since building them is what fills `strings`. A table
    // written earlier would lack the entries that the second sheet's cells point to.
    const QByteArray file = xls::compoundFile(xls::workbook(
        xls::sst(strings), {xls::sheet8("表一", first), xls::sheet8("表二", second)}));
    QFile out(path);
    // A failed check returns from this helper only, which is why it has to be void; the calling
    // test goes on. The file is closed as `out` goes out of scope, so the caller can open it at
    // once.
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(file), file.size());
}

} // namespace

class TestGuiMatchReport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void optionBoxes();
    void summaryAndDialog_data();
    void summaryAndDialog();
    void openAtStart_data();
    void openAtStart();
    void drop_data();
    void drop();
    void generationsTakeTheOptions();

private:
    MainWindow* m_form = nullptr;
};

void TestGuiMatchReport::init()
{
    UiSeams::reset();
    m_form = new MainWindow;
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
}

void TestGuiMatchReport::cleanup()
{
    // This also runs after a failed check, because such a check only leaves the test function. The
    // pointer is cleared so that it never refers to a deleted window.
    delete m_form;
    m_form = nullptr;
}

void TestGuiMatchReport::optionBoxes()
{
    MainWindow& f = *m_form;
    auto* exact = f.findChild<QCheckBox*>("exactMatchBox");
    auto* normalize = f.findChild<QCheckBox*>("normalizeBox");
    QVERIFY(exact && normalize);
    QCOMPARE(exact->text(), "精确匹配(&E)");
    QCOMPARE(normalize->text(), "忽略空格和全半角(&N)");
    // Exact matching at start: a clerk meets exact pairs and the hints about blanks, not
    // silent pairs by a key's beginning.
    QVERIFY(exact->isChecked() && !normalize->isChecked());
    QCOMPARE(f.matchOptions(), (MatchOptions{true, false}));
    // Numbers as numbers and the sheets' names over the comparison, from the start too.
    QCOMPARE(f.numbersBox->text(), "数值列写成数字(&T)");
    QVERIFY(f.numbersBox->isChecked() && f.markDifferencesBox->isChecked());
    QCOMPARE(f.sideTitlesBox->text(), "写出两表名称(&I)");
    QVERIFY(f.sideTitlesBox->isChecked());
    QVERIFY(!f.matchReportButton->isEnabled());
    QCOMPARE(f.matchReportButton->text(), "匹配报告(&R)");

    // Beside the key field, inside the command area, clear of every other control there.
    QVERIFY(f.commandArea->isAncestorOf(exact) && f.commandArea->isAncestorOf(normalize));
    QCOMPARE(exact->geometry().left(), f.keyFieldEdit->geometry().left());
    for (QWidget* control : {(QWidget*)exact, (QWidget*)normalize, (QWidget*)f.sideTitlesBox,
                             (QWidget*)f.chooseSecondKeyButton, (QWidget*)f.matchReportButton}) {
        QVERIFY(control->isVisible());
        QVERIFY(f.commandArea->rect().contains(control->geometry()));
        for (QWidget* other : f.commandArea->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != control && other->isVisible() && other->objectName() != "mergeSetLabel")
                QVERIFY2(!other->geometry().intersects(control->geometry()),
                         qPrintable(control->objectName() + " overlaps " + other->objectName()));
    }

    QTest::mouseClick(exact, Qt::LeftButton);
    QCOMPARE(f.matchOptions(), (MatchOptions{false, false}));
    QTest::mouseClick(normalize, Qt::LeftButton);
    QCOMPARE(f.matchOptions(), (MatchOptions{false, true}));
    QTest::mouseClick(exact, Qt::LeftButton);
    QCOMPARE(f.matchOptions(), (MatchOptions{true, true}));

    // Nothing is kept: a new window starts as this one did.
    MainWindow second;
    QCOMPARE(second.matchOptions(), (MatchOptions{true, false}));
    QVERIFY(second.numbersBox->isChecked() && second.sideTitlesBox->isChecked());
}

void TestGuiMatchReport::summaryAndDialog_data()
{
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("verdict"); // above the report text in its dialog
    QTest::addRow("prefix match noted")
        << false
        << "合并表：需要留意 2 处（关联字段为空 1 条，前缀匹配 1 条（其中 1 条同时列为表二独有，"
           "合计多算 8））；匹配 2 条，表一独有 0 条，表二独有 1 条（详见“匹配报告”）"
        << "需要留意 2 处：关联字段为空 1 条，前缀匹配 1 条（其中 1 条同时列为表二独有，合计多算 "
           "8）。";
    QTest::addRow("exact")
        << true
        << "合并表：需要留意 1 处（关联字段为空 1 条）；匹配 1 条，表一独有 1 条，"
           "表二独有 1 条（详见“匹配报告”）"
        << "需要留意 1 处：关联字段为空 1 条。";
}

void TestGuiMatchReport::summaryAndDialog()
{
    QFETCH(bool, exact);
    QFETCH(QString, summary);
    QFETCH(QString, verdict);
    MainWindow& f = *m_form;
    const MatchReport report = sampleReport({exact, false});
    f.ShowMatchReport(report);
    QCOMPARE(f.statusText(0), summary);
    QCOMPARE(f.statusSummaryPanel->toolTip(), summary); // whole, where the panel cuts it off
    QVERIFY(f.matchReportButton->isEnabled());

    QString shownText, copied, shownVerdict, note;
    bool readOnly = false;
    QString title;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<MatchReportDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        shownText = dialog->reportView->toPlainText();
        shownVerdict = dialog->verdictLabel->text();
        note = dialog->noteLabel->text();
        readOnly = dialog->reportView->isReadOnly();
        QTest::mouseClick(dialog->copyButton, Qt::LeftButton);
        copied = QApplication::clipboard()->text();
        QTest::mouseClick(dialog->closeButton, Qt::LeftButton);
    });
    QTest::mouseClick(f.matchReportButton, Qt::LeftButton);
    QCOMPARE(title, "匹配报告");
    QCOMPARE(shownText, MatchReportText(report));
    QCOMPARE(shownVerdict, verdict);
    QVERIFY2(note.contains("关联字段为空或只有空白的记录不与任何记录匹配"), qPrintable(note));
    QVERIFY(readOnly);
    QCOMPARE(copied, shownText);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(f.findChildren<MatchReportDialog*>().isEmpty()); // freed when closed
}

void TestGuiMatchReport::openAtStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("sheets");
    QTest::addColumn<int>("messages");
    QTest::addRow("workbook named")
        << QStringList{"qinghe-merge", kSample} << QStringList{"其他工资$", "工资$"} << 0;
    QTest::addRow("file address from a file manager")
        << QStringList{"qinghe-merge", QUrl::fromLocalFile(kSample).toString(QUrl::FullyEncoded)}
        << QStringList{"其他工资$", "工资$"} << 0;
    QTest::addRow("no argument") << QStringList{"qinghe-merge"} << QStringList{} << 0;
    QTest::addRow("missing workbook: the error box")
        << QStringList{"qinghe-merge", QStringLiteral(QINGHE_TEST_DATA "/无此文件.xls")}
        << QStringList{} << 1;
}

void TestGuiMatchReport::openAtStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, sheets);
    QFETCH(int, messages);
    MainWindow& f = *m_form;
    UiSeams::setNextAnswer(QMessageBox::Ok);
    OpenStartWorkbook(f, arguments);
    QCOMPARE(sheetNames(f), sheets);
    QCOMPARE(f.fieldPages->count(), sheets.size());
    QCOMPARE(UiSeams::messageCount(), messages);
    if (!sheets.isEmpty()) {
        QCOMPARE(f.WorkbookPath, kSample);
        QCOMPARE(f.statusText(0), "您本次选择的文件是:" + kSample);
    }
}

void TestGuiMatchReport::drop_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("workbook") << "工资.xls" << true;
    QTest::addRow("suffix in capitals") << "工资.XLS" << true;
    // This row and the one in capitals hold the bytes of the .xls sample under another suffix, yet
    // the same two sheets are expected. Reading must therefore go by more than the file name.
    QTest::addRow("macro workbook suffix") << "工资.xlsm" << true;
    QTest::addRow("not a workbook") << "说明.txt" << false;
    // An empty name makes drop() use an .xls path without creating the file. The suffix is
    // acceptable there, so it is the missing file that must cause the refusal.
    QTest::addRow("no such file") << "" << false;
}

void TestGuiMatchReport::drop()
{
    QFETCH(QString, fileName);
    QFETCH(bool, accepted);
    MainWindow& f = *m_form;
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName.isEmpty() ? "无此文件.xls" : fileName);
    if (!fileName.isEmpty())
        QVERIFY(QFile::copy(kSample, path));

    const QList<QUrl> urls = {QUrl("https://example.org/a.xls"), QUrl::fromLocalFile(path)};
    QCOMPARE(dragOnto(f, urls, false), accepted);
    QCOMPARE(dragOnto(f, urls, true), accepted);
    if (accepted) {
        QTRY_COMPARE(sheetNames(f), (QStringList{"其他工资$", "工资$"}));
        QCOMPARE(f.WorkbookPath, QFileInfo(path).absoluteFilePath());
    } else {
        QTest::qWait(20);
        QVERIFY(sheetNames(f).isEmpty());
    }
    QCOMPARE(UiSeams::messageCount(), 0);
}

// Through the window's own buttons: review, output workbook, both generators with the options
// ticked in between.
void TestGuiMatchReport::generationsTakeTheOptions()
{
    MainWindow& f = *m_form;
    // The option boxes stand in one row beside each other, clear of the report button.
    const QList<QWidget*> row = {f.exactMatchBox, f.normalizeBox, f.markDifferencesBox,
                                 f.numbersBox, f.matchReportButton};
    for (qsizetype i = 0; i + 1 < row.size(); ++i)
        QVERIFY2(row[i]->geometry().right() < row[i + 1]->geometry().left(),
                 qPrintable(row[i]->objectName()));
    QTemporaryDir dir;
    const QString path = dir.filePath("keys.xls");
    writeKeysWorkbook(path);
    f.OpenWorkbook(path);
    QCOMPARE(sheetNames(f), (QStringList{"表一$", "表二$"}));
    f.fieldCheckLists()[0]->item(0)->setCheckState(Qt::Checked);
    f.fieldCheckLists()[0]->item(1)->setCheckState(Qt::Checked);
    f.fieldCheckLists()[1]->item(1)->setCheckState(Qt::Checked);
    {
        QObject scope;
        whenModal<HeaderReviewDialog>(&scope, [](HeaderReviewDialog* review) {
            QTest::mouseClick(review->okButton, Qt::LeftButton);
        });
        whenModal<SheetOrderDialog>(&scope, [](SheetOrderDialog* order) {
            QTest::mouseClick(order->okButton, Qt::LeftButton);
        });
        QTest::mouseClick(f.reviewHeadersButton, Qt::LeftButton);
    }
    QCOMPARE(f.MergeSheets, (QStringList{"表一$", "表二$"}));
    QTest::mouseClick(f.openOutputButton, Qt::LeftButton);
    QPointer<OutputWindow> window = f.OutputWorkbookWindow;
    QVERIFY(window);

    // From prefix matching, text cells and no titles, each option is ticked in turn below.
    for (QCheckBox* box : {f.exactMatchBox, f.numbersBox, f.sideTitlesBox})
        QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!f.exactMatchBox->isChecked() && !f.numbersBox->isChecked() &&
            !f.sideTitlesBox->isChecked());
    QTest::mouseClick(f.normalizeBox, Qt::LeftButton);
    bool optionsLocked = false, reportLocked = false;
    QTimer::singleShot(0, [&] {
        optionsLocked = !f.exactMatchBox->isEnabled() && !f.normalizeBox->isEnabled() &&
                        !f.markDifferencesBox->isEnabled();
        reportLocked = !f.matchReportButton->isEnabled();
    });
    QTest::mouseClick(f.generateComparisonButton, Qt::LeftButton);
    QVERIFY(generationEnds(f));
    QCOMPARE(UiSeams::messageCount(), 0);
    QVERIFY(optionsLocked && reportLocked);
    QVERIFY(f.exactMatchBox->isEnabled() && f.normalizeBox->isEnabled());
    // 孙八 found across its blank, 李 takes 李四 by its prefix, and the keys of that row differ.
    QCOMPARE(f.statusText(0),
             "并列对比表：需要留意 1 处（前缀匹配 1 条（其中 1 条同时列为表二独有，合计多算 9））；"
             "匹配 3 条，"
             "表一独有 0 条，表二独有 1 条，1 行有差异（详见“匹配报告”）");
    QVERIFY(f.matchReportButton->isEnabled());
    const Grid comparison = renderSheet(window->workbook(), "Sheet1");
    QCOMPARE(comparison.value(2), (QStringList{"@孙八\u3000", "@2", "@孙八", "@8"}));

    QTest::mouseClick(f.exactMatchBox, Qt::LeftButton);
    QTest::mouseClick(f.generateMergedButton, Qt::LeftButton);
    QVERIFY(generationEnds(f));
    QCOMPARE(UiSeams::messageCount(), 0);
    QCOMPARE(f.statusText(0),
             "合并表：没有需要留意的关联字段；匹配 2 条，表一独有 1 条，表二独有 1 条");
    QVERIFY(f.lastMatchReport().has_value());
    QCOMPARE(f.lastMatchReport()->options, (MatchOptions{true, true}));
    QCOMPARE(renderSheet(window->workbook(), "Sheet2").value(3),
             (QStringList{"以下是表一有而表二无的记录"}));

    // "数值列写成数字": the same merged table again, below the first, its numbers as numbers.
    QVERIFY(!f.numbersBox->isChecked());
    QTest::mouseClick(f.numbersBox, Qt::LeftButton);
    const Grid before = renderSheet(window->workbook(), "Sheet2");
    UiSeams::setNextChoice("写在下面");
    QTest::mouseClick(f.generateMergedButton, Qt::LeftButton);
    QVERIFY(generationEnds(f));
    QCOMPARE(UiSeams::messageCount(), 1);
    QVERIFY(UiSeams::lastMessage().startsWith("Sheet2 已有合并表（第1–"));
    const Grid after = renderSheet(window->workbook(), "Sheet2");
    QCOMPARE(before.value(1), (QStringList{"@张三", "@1", "@7"}));
    QCOMPARE(after.value(before.size() + 1), (QStringList{"@张三", "#n:1", "#n:7"}));

    // "写出两表名称": the comparison again, below the first, the sheets named over its halves.
    QTest::mouseClick(f.sideTitlesBox, Qt::LeftButton);
    OutputWorkbook& workbook = window->workbook();
    const int sheet1 = workbook.sheetIndex("Sheet1");
    const int titleRow = workbook.lastRow(sheet1) + 1;
    UiSeams::setNextChoice("写在下面");
    QTest::mouseClick(f.generateComparisonButton, Qt::LeftButton);
    QVERIFY(generationEnds(f));
    QCOMPARE(renderSheet(workbook, "Sheet1").value(titleRow - 1),
             (QStringList{"表一：表一$", "", "表二：表二$"}));
    QVERIFY(workbook.cellBold(sheet1, titleRow, 1) && workbook.cellBold(sheet1, titleRow, 3));
    // The output window shows them bold too, and only them.
    const OutputSheetModel* shown = window->sheetModel(sheet1);
    QVERIFY(shown->data(shown->index(titleRow - 1, 0), Qt::FontRole).value<QFont>().bold());
    QVERIFY(shown->data(shown->index(titleRow, 0), Qt::FontRole).isNull());
    QCOMPARE(workbook.mergedRanges(sheet1).size(), size_t(2));
    QCOMPARE(workbook.mergedRanges(sheet1)[1], (OutputMergedRange{titleRow, 3, titleRow, 4}));
    window->workbook().setModified(false);
    window->close();
}

QTEST_MAIN(TestGuiMatchReport)
#include "tst_gui_matchreport.moc"
