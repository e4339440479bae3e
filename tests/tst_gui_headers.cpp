// The main window with a header row per sheet and a second workbook: the header-row box, the
// greyed rows above the header, "添加工作簿…" and "移除", and a merge across both workbooks.
#include "app/MainWindow.h"
#include "app/OutputWindow.h"
#include "app/PreviewDelegate.h"
#include "app/SheetTableModel.h"
#include "app/UiSeams.h"
#include "guitestsupport.h"
#include "headerfixture.h"
#include "headers/HeaderReviewDialog.h"
#include "headers/SheetOrderDialog.h"
#include "outputgrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

class TestGuiHeaders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void titleFoundAndGreyed();
    void headerRowBox_data();
    void headerRowBox();
    void addAndRemoveWorkbook();
    void newFirstWorkbookRemovesTheAddedOne();
    void addedSheetsKnowTheirWorkbook();
    void mergeAcrossWorkbooks();
    void keyMissingUnderAChosenHeader();

private:
    QStringList fields(int sheet) const;
    QStringList ticked(int sheet) const;
    void tick(int sheet, const QStringList& names);
    QStringList sheetNames() const;
    void addWorkbook(const QString& path);

    QTemporaryDir m_dir;
    QString m_wages, m_allowances, m_plain;
    std::unique_ptr<MainWindow> m_form;
};

void TestGuiHeaders::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true); // keep the user's settings out of it
    QVERIFY(m_dir.isValid());
    initApplicationLook();
    // Five rows: title, unit line, field names in row 3 and two records. The header row and the
    // box's maximum checked in the tests come from this layout.
    m_wages = writeFile(m_dir, "工资.xls",
                        xlsOf({"工资表", "编制单位：财务科||单位：元", "姓名|部门|工资",
                               "张三|办公室|n:5000", "李四|财务|n:4000"},
                              {"A1:C1"}));
    // Shares only 李四 with the wages sheet, so a merge has one matching record and one left over on
    // each side.
    m_allowances = writeXlsx(m_dir, "补贴.xlsx", {"姓名|补贴", "李四|n:300", "赵六|n:100"});
    // Its sheet is also called 表$, which lets the tests check that equal sheet names from two
    // workbooks stay apart.
    m_plain = writeFile(m_dir, "别的.xls", xlsOf({"编号|名称", "n:1|甲"}, {}));
}

void TestGuiHeaders::init()
{
    UiSeams::reset();
    m_form = std::make_unique<MainWindow>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    UiSeams::setNextFileName(m_wages);
    QTest::mouseClick(m_form->chooseWorkbookButton, Qt::LeftButton);
    QTRY_COMPARE(m_form->sheetList->count(), 1);
}

void TestGuiHeaders::cleanup()
{
    closeOutputWindows();
    m_form.reset();
    // Lets events still queued by the closed windows run now instead of during the next test.
    QCoreApplication::processEvents();
}

QStringList TestGuiHeaders::fields(int sheet) const
{
    QStringList names;
    // value() gives a null pointer for an index without a page, and the loop condition then leaves
    // the result empty.
    const QListWidget* list = m_form->fieldCheckLists().value(sheet);
    for (int i = 0; list && i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

QStringList TestGuiHeaders::ticked(int sheet) const
{
    QStringList names;
    const QListWidget* list = m_form->fieldCheckLists().value(sheet);
    for (int i = 0; list && i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            names << list->item(i)->text();
    return names;
}

void TestGuiHeaders::tick(int sheet, const QStringList& names)
{
    QListWidget* list = m_form->fieldCheckLists().value(sheet);
    QVERIFY(list);
    for (const QString& name : names) {
        const QList<QListWidgetItem*> items = list->findItems(name, Qt::MatchExactly);
        // Exactly one match is required, so a misspelt or doubled field name fails here under its
        // own name rather than later as a puzzling result.
        QVERIFY2(items.size() == 1, qPrintable(name));
        items.first()->setCheckState(Qt::Checked);
    }
}

QStringList TestGuiHeaders::sheetNames() const
{
    QStringList names;
    for (int i = 0; i < m_form->sheetList->count(); ++i)
        names << m_form->sheetList->item(i)->text();
    return names;
}

void TestGuiHeaders::addWorkbook(const QString& path)
{
    UiSeams::setNextFileName(path);
    QTest::mouseClick(m_form->addWorkbookButton, Qt::LeftButton);
}

void TestGuiHeaders::titleFoundAndGreyed()
{
    MainWindow& f = *m_form;
    QCOMPARE(fields(0), QStringList({"姓名", "部门", "工资"}));
    auto* line = f.sheetPages()[0]->findChild<QLabel*>(QStringLiteral("headerRowLine0"));
    QVERIFY(line && line->isVisible());
    QCOMPARE(line->text(), QStringLiteral("表头：第3行（上面是标题）"));
    QCOMPARE(f.headerRowBox->value(), 3);
    QCOMPARE(f.headerRowBox->maximum(), 5);

    // The grid shows the title and the unit line greyed above the records.
    QAbstractItemModel* model = f.previewGrid->model();
    QCOMPARE(model->rowCount(), 4);
    const QStringList expected{"工资表", "编制单位：财务科", "张三", "李四"};
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(model->index(row, 0).data().toString(), expected[row]);
        QCOMPARE(model->index(row, 0).data(SheetTableModel::AboveHeaderRole).toBool(), row < 2);
    }
    QCOMPARE(f.previewGrid->currentIndex().row(), 2); // the first record, under the grey rows
    const QImage image = f.previewGrid->viewport()->grab().toImage();
    auto fillAt = [&](int row) {
        const QRect cell = f.previewGrid->visualRect(model->index(row, 2));
        return QColor(image.pixel(cell.right() - 3, cell.center().y()));
    };
    QCOMPARE(fillAt(0), PreviewDelegate::AboveHeaderFill);
    QCOMPARE(fillAt(1), PreviewDelegate::AboveHeaderFill);
    QVERIFY(fillAt(3) != PreviewDelegate::AboveHeaderFill);
}

void TestGuiHeaders::headerRowBox_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("greyRows");
    QTest::addColumn<QString>("line"); // the page's header line, empty when hidden
    // The title is merged over A1:C1, so only its first cell has text and the other two columns
    // are named F2 and F3 by position. Nothing lies above row 1, so there are no grey rows and no
    // header line.
    QTest::addRow("the title row") << 1 << QStringList{"工资表", "F2", "F3"} << 0 << "";
    QTest::addRow("the unit line") << 2 << QStringList{"编制单位：财务科", "F2", "单位：元"} << 1
                                   << "表头：第2行（上面是标题）";
    QTest::addRow("a record") << 4 << QStringList{"张三", "办公室", "5000"} << 3
                              << "表头：第4行（上面是标题）";
}

void TestGuiHeaders::headerRowBox()
{
    QFETCH(int, row);
    QFETCH(QStringList, fields);
    QFETCH(int, greyRows);
    QFETCH(QString, line);
    MainWindow& f = *m_form;
    addWorkbook(m_allowances);
    QCOMPARE(f.sheetList->count(), 4); // the writer's workbook has Sheet1 to Sheet3
    tick(0, {"姓名", "工资"});
    tick(1, {"补贴"});

    // Typed into the box as a user would: the names follow, this sheet's ticks go.
    QTest::mouseClick(f.sheetList->viewport(), Qt::LeftButton, {},
                      f.sheetList->visualItemRect(f.sheetList->item(0)).center());
    f.headerRowBox->setFocus();
    f.headerRowBox->selectAll();
    QTest::keyClicks(f.headerRowBox, QString::number(row));
    QTest::keyClick(f.headerRowBox, Qt::Key_Return);
    QCOMPARE(this->fields(0), fields);
    QCOMPARE(ticked(0), QStringList());
    QCOMPARE(ticked(1), QStringList{"补贴"});
    QCOMPARE(f.headerRowBox->value(), row);
    QCOMPARE(f.workbook.HeaderRowOf("表$"), row);
    auto* label = f.sheetPages()[0]->findChild<QLabel*>(QStringLiteral("headerRowLine0"));
    QCOMPARE(label->isVisible() ? label->text() : QString(), line);

    // The preview follows: the grid shows this sheet with the rows above greyed.
    QAbstractItemModel* model = f.previewGrid->model();
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), fields[0]);
    QCOMPARE(model->rowCount(), 5 - row + greyRows);
    for (int r = 0; r < model->rowCount(); ++r)
        QCOMPARE(model->index(r, 0).data(SheetTableModel::AboveHeaderRole).toBool(), r < greyRows);

    // The box follows the sheet: the added sheet's header stands in its first row.
    QTest::mouseClick(f.sheetList->viewport(), Qt::LeftButton, {},
                      f.sheetList->visualItemRect(f.sheetList->item(1)).center());
    QCOMPARE(f.headerRowBox->value(), 1);
    QCOMPARE(f.headerRowBox->maximum(), 3);
}

void TestGuiHeaders::addAndRemoveWorkbook()
{
    MainWindow& f = *m_form;
    QVERIFY(!f.removeWorkbookButton->isEnabled());
    tick(0, {"工资"});
    addWorkbook(m_allowances);
    const QString added = QStringLiteral("补贴.xlsx｜Sheet1$");
    QCOMPARE(sheetNames(), QStringList({"表$", added, "补贴.xlsx｜Sheet2$", "补贴.xlsx｜Sheet3$"}));
    QCOMPARE(f.fieldPages->count(), 4);
    QCOMPARE(f.fieldPages->tabText(1), added);
    QCOMPARE(f.fieldCheckLists()[3]->objectName(), QStringLiteral("fieldCheckList3"));
    QCOMPARE(fields(1), QStringList({"姓名", "补贴"}));
    QCOMPARE(ticked(0), QStringList{"工资"}); // the first workbook's ticks stay
    // The grid still shows the current sheet, not the last one the pages were built from.
    QCOMPARE(f.previewCaption->text(), QStringLiteral("预览：表$"));
    QVERIFY(f.removeWorkbookButton->isEnabled());

    // Its sheet previews like any other.
    QTest::mouseClick(f.sheetList->viewport(), Qt::LeftButton, {},
                      f.sheetList->visualItemRect(f.sheetList->item(1)).center());
    QCOMPARE(f.previewGrid->model()->index(0, 1).data().toString(), QStringLiteral("300"));
    QCOMPARE(f.fieldPages->currentIndex(), 1);

    // Another workbook replaces the added one; a broken one is refused, naming its file.
    addWorkbook(m_plain);
    QCOMPARE(sheetNames(), QStringList({"表$", "别的.xls｜表$"}));
    const QString broken = writeFile(m_dir, "坏.xls", "not a workbook");
    UiSeams::setNextAnswer(QMessageBox::Ok);
    addWorkbook(broken);
    QVERIFY2(UiSeams::lastMessage().contains(broken), qPrintable(UiSeams::lastMessage()));
    QCOMPARE(sheetNames(), QStringList({"表$", "别的.xls｜表$"}));

    QTest::mouseClick(f.removeWorkbookButton, Qt::LeftButton);
    QCOMPARE(sheetNames(), QStringList{"表$"});
    QCOMPARE(f.fieldPages->count(), 1);
    QCOMPARE(f.fieldCheckLists().size(), 1);
    QCOMPARE(ticked(0), QStringList{"工资"});
    QVERIFY(!f.removeWorkbookButton->isEnabled());
    QVERIFY(!f.workbook.HasAddedWorkbook());
}

void TestGuiHeaders::newFirstWorkbookRemovesTheAddedOne()
{
    MainWindow& f = *m_form;
    addWorkbook(m_allowances);
    QCOMPARE(f.sheetList->count(), 4);
    UiSeams::setNextFileName(m_plain);
    QTest::mouseClick(f.chooseWorkbookButton, Qt::LeftButton);
    QCOMPARE(sheetNames(), QStringList{"表$"});
    QCOMPARE(fields(0), QStringList({"编号", "名称"}));
    QVERIFY(!f.removeWorkbookButton->isEnabled());
    QVERIFY(!f.workbook.HasAddedWorkbook());
}

// A first workbook whose sheet is named as an added workbook's sheet would be listed: the
// added sheets are listed apart, and adding and removing the workbook leaves that sheet, its
// page and its ticks alone.
void TestGuiHeaders::addedSheetsKnowTheirWorkbook()
{
    MainWindow& f = *m_form;
    UiSeams::setNextFileName(
        writeFile(m_dir, "像.xls",
                  xlsOfSheets({{"表", {"姓名|工资", "李四|n:4000"}},
                               {"补贴.xlsx｜Sheet1", {"姓名|补贴", "张三|n:1"}}})));
    QTest::mouseClick(f.chooseWorkbookButton, Qt::LeftButton);
    const QString lookalike = QStringLiteral("补贴.xlsx｜Sheet1$");
    QCOMPARE(sheetNames(), QStringList({lookalike, "表$"}));
    tick(0, {"补贴"});

    addWorkbook(m_allowances);
    const QString added = QStringLiteral("补贴.xlsx（2）｜Sheet1$");
    QCOMPARE(sheetNames(), QStringList({lookalike, "表$", added, "补贴.xlsx（2）｜Sheet2$",
                                        "补贴.xlsx（2）｜Sheet3$"}));
    QCOMPARE(ticked(0), QStringList{"补贴"});
    QTest::mouseClick(f.sheetList->viewport(), Qt::LeftButton, {},
                      f.sheetList->visualItemRect(f.sheetList->item(2)).center());
    QCOMPARE(f.previewGrid->model()->index(0, 1).data().toString(), QStringLiteral("300"));
    QTest::mouseClick(f.sheetList->viewport(), Qt::LeftButton, {},
                      f.sheetList->visualItemRect(f.sheetList->item(0)).center());
    QCOMPARE(f.previewGrid->model()->index(0, 1).data().toString(), QStringLiteral("1"));

    QTest::mouseClick(f.removeWorkbookButton, Qt::LeftButton);
    QCOMPARE(sheetNames(), QStringList({lookalike, "表$"}));
    QCOMPARE(f.fieldCheckLists().size(), 2);
    QCOMPARE(ticked(0), QStringList{"补贴"});
}

// Review, order dialog and the merged table over a titled sheet and an added workbook's sheet.
void TestGuiHeaders::mergeAcrossWorkbooks()
{
    MainWindow& f = *m_form;
    addWorkbook(m_allowances);
    tick(0, {"姓名", "工资"});
    tick(1, {"补贴"});
    QString report;
    QObject scope;
    whenModal<HeaderReviewDialog>(&scope, [&report](HeaderReviewDialog* window) {
        report = window->reportView->toPlainText();
        QTest::mouseClick(window->okButton, Qt::LeftButton);
    });
    whenModal<SheetOrderDialog>(&scope, [](SheetOrderDialog* order) {
        QTest::mouseClick(order->okButton, Qt::LeftButton);
    });
    QTest::mouseClick(f.reviewHeadersButton, Qt::LeftButton);
    QCOMPARE(f.MergeSheets, (QStringList{"表$", "补贴.xlsx｜Sheet1$"}));
    QVERIFY(report.contains(QStringLiteral("【补贴.xlsx｜Sheet1$】-姓名")));

    QTest::mouseClick(f.openOutputButton, Qt::LeftButton);
    QPointer<OutputWindow> output = f.OutputWorkbookWindow;
    QVERIFY(output);
    UiSeams::setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(f.generateMergedButton, Qt::LeftButton);
    QVERIFY(generationEnds(f));
    QCOMPARE(UiSeams::lastMessage(), QString());
    COMPARE_GRID(renderSheet(output->workbook(), "Sheet2"),
                 gridOf({"姓名|工资|补贴", "@李四|#n:4000|#n:300",
                         QStringLiteral("以下是表一有而表二无的记录"), "", "@张三|#n:5000|@",
                         QStringLiteral("以下是表二有而表一无的记录"), "", "@赵六|@|#n:100"}));
}

// A header row chosen where the key field is not among the names: the refusal says where the
// header stands.
void TestGuiHeaders::keyMissingUnderAChosenHeader()
{
    MainWindow& f = *m_form;
    addWorkbook(m_allowances);
    f.headerRowBox->setFocus();
    f.headerRowBox->selectAll();
    QTest::keyClicks(f.headerRowBox, QStringLiteral("4"));
    QTest::keyClick(f.headerRowBox, Qt::Key_Return);
    QCOMPARE(fields(0), QStringList({"张三", "办公室", "5000"}));
    tick(0, {"5000"});
    tick(1, {"补贴"});
    QObject scope;
    whenModal<HeaderReviewDialog>(&scope, [](HeaderReviewDialog* window) {
        QTest::mouseClick(window->okButton, Qt::LeftButton);
    });
    whenModal<SheetOrderDialog>(&scope, [](SheetOrderDialog* order) {
        QTest::mouseClick(order->okButton, Qt::LeftButton);
    });
    QTest::mouseClick(f.reviewHeadersButton, Qt::LeftButton);
    QTest::mouseClick(f.openOutputButton, Qt::LeftButton);
    QVERIFY(f.OutputWorkbookWindow);
    UiSeams::setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(f.generateComparisonButton, Qt::LeftButton);
    QVERIFY(generationEnds(f));
    QCOMPARE(UiSeams::lastMessage(),
             QStringLiteral("工作表“表$”中没有关联字段“姓名”（表头在第4行），请检查关联字段名。"));
}

QTEST_MAIN(TestGuiHeaders)
#include "tst_gui_headers.moc"
