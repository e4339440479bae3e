// The main window's matching options, the report of a generation (summary line and dialog),
// and opening a workbook from the command line or by dropping it on the window.
#include "mergefixture.h"

#include "app/UiSeams.h"
#include "app/Unit1.h"
#include "app/uMatchReport.h"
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

namespace {

const QString kSample = QStringLiteral(QINGHE_TEST_DATA "/sample.xls");

// A report as a merged table of the window would return it.
MatchReport sampleReport(const MatchOptions& options)
{
    MergeFixture fixture;
    fixture.sheets = {{"工资$", sheetOf({"姓名|工资", "张三|n:1", "李|n:2", "|n:3"})},
                      {"奖金$", sheetOf({"姓名|奖金", "张三|n:9", "李四|n:8"})}};
    MergeInput input =
        fixture.input({"工资$", "奖金$"}, {{"工资$", {"姓名"}}, {"奖金$", {"奖金"}}});
    input.matchOptions = options;
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    return GenerateMergedTable(input, link, progress).report;
}

QStringList sheetNames(const TMainForm& form)
{
    QStringList names;
    for (int i = 0; i < form.sheetList()->count(); ++i)
        names << form.sheetList()->item(i)->text();
    return names;
}

// Delivers a drag of `urls` onto the window: whether it was accepted, and (when `drop`) the
// drop itself.
bool dragOnto(TMainForm& form, const QList<QUrl>& urls, bool drop)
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

private:
    TMainForm* m_form = nullptr;
};

void TestGuiMatchReport::init()
{
    UiSeams::reset();
    m_form = new TMainForm;
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
}

void TestGuiMatchReport::cleanup()
{
    delete m_form;
    m_form = nullptr;
}

void TestGuiMatchReport::optionBoxes()
{
    TMainForm& f = *m_form;
    auto* exact = f.findChild<QCheckBox*>("cbExact");
    auto* normalize = f.findChild<QCheckBox*>("cbNormalize");
    QVERIFY(exact && normalize);
    QCOMPARE(exact->text(), "精确匹配");
    QCOMPARE(normalize->text(), "忽略空格和全半角");
    QVERIFY(!exact->isChecked() && !normalize->isChecked());
    QCOMPARE(f.matchOptions(), (MatchOptions{false, false}));
    QVERIFY(!f.btnMatchReport->isEnabled());
    QCOMPARE(f.btnMatchReport->text(), "匹配报告");

    // Beside the key field, inside the command area, clear of every other control there.
    QVERIFY(f.CommandArea->isAncestorOf(exact) && f.CommandArea->isAncestorOf(normalize));
    QCOMPARE(exact->geometry().left(), f.edGL->geometry().left());
    for (QWidget* control : {(QWidget*)exact, (QWidget*)normalize, (QWidget*)f.btnMatchReport}) {
        QVERIFY(control->isVisible());
        QVERIFY(f.CommandArea->rect().contains(control->geometry()));
        for (QWidget* other : f.CommandArea->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != control && other->isVisible() && other->objectName() != "Label6")
                QVERIFY2(!other->geometry().intersects(control->geometry()),
                         qPrintable(control->objectName() + " overlaps " + other->objectName()));
    }

    QTest::mouseClick(exact, Qt::LeftButton);
    QCOMPARE(f.matchOptions(), (MatchOptions{true, false}));
    QTest::mouseClick(normalize, Qt::LeftButton);
    QCOMPARE(f.matchOptions(), (MatchOptions{true, true}));
    QTest::mouseClick(exact, Qt::LeftButton);
    QCOMPARE(f.matchOptions(), (MatchOptions{false, true}));

    // Nothing is kept: a new window starts with both off.
    TMainForm second;
    QCOMPARE(second.matchOptions(), (MatchOptions{false, false}));
}

void TestGuiMatchReport::summaryAndDialog_data()
{
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("summary");
    QTest::addRow("prefix match noted")
        << false
        << "合并表：匹配 2 条，表一独有 0 条，表二独有 1 条，关联字段为空 1 条，前缀匹配 1 条"
           "（详见“匹配报告”）";
    QTest::addRow("exact") << true
                           << "合并表：匹配 1 条，表一独有 1 条，表二独有 1 条，关联字段为空 1 条"
                              "（详见“匹配报告”）";
}

void TestGuiMatchReport::summaryAndDialog()
{
    QFETCH(bool, exact);
    QFETCH(QString, summary);
    TMainForm& f = *m_form;
    const MatchReport report = sampleReport({exact, false});
    f.ShowMatchReport(report);
    QCOMPARE(f.statusText(0), summary);
    QVERIFY(f.btnMatchReport->isEnabled());

    QString shownText, copied;
    bool readOnly = false;
    QString title;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfmMatchReport*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        shownText = dialog->ReportText->toPlainText();
        readOnly = dialog->ReportText->isReadOnly();
        QTest::mouseClick(dialog->CopyButton, Qt::LeftButton);
        copied = QApplication::clipboard()->text();
        QTest::mouseClick(dialog->CloseButton, Qt::LeftButton);
    });
    QTest::mouseClick(f.btnMatchReport, Qt::LeftButton);
    QCOMPARE(title, "匹配报告");
    QCOMPARE(shownText, MatchReportText(report));
    QVERIFY(readOnly);
    QCOMPARE(copied, shownText);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(f.findChildren<TfmMatchReport*>().isEmpty()); // freed when closed
}

void TestGuiMatchReport::openAtStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("sheets");
    QTest::addColumn<int>("messages");
    QTest::addRow("workbook named")
        << QStringList{"qinghe-merge", kSample} << QStringList{"其他工资$", "工资$"} << 0;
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
    TMainForm& f = *m_form;
    UiSeams::setNextAnswer(QMessageBox::Ok);
    OpenStartWorkbook(f, arguments);
    QCOMPARE(sheetNames(f), sheets);
    QCOMPARE(f.PageControl1->count(), sheets.size());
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
    QTest::addRow("not a workbook") << "说明.txt" << false;
    QTest::addRow("no such file") << "" << false;
}

void TestGuiMatchReport::drop()
{
    QFETCH(QString, fileName);
    QFETCH(bool, accepted);
    TMainForm& f = *m_form;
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

QTEST_MAIN(TestGuiMatchReport)
#include "tst_gui_matchreport.moc"
