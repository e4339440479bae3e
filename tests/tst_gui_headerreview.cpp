#include "guitestsupport.h"
#include "headers/HeaderReviewDialog.h"
#include "headers/SheetOrderDialog.h"

#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using Sheets = QList<ReviewSheet>;

namespace {

// "工资*" is a ticked field, "工资" an unticked one.
ReviewSheet sheet(const QString& name, const QStringList& fields)
{
    ReviewSheet result{name, {}};
    for (const QString& field : fields) {
        const bool ticked = field.endsWith(QLatin1Char('*'));
        result.fields.append({ticked ? field.chopped(1) : field, ticked});
    }
    return result;
}

// Every report line as "<colour><weight>|<text>": colour W (window text) or R (red), weight b
// (bold) or r (regular); anything else shows as '?'.
QStringList reportLines(QTextEdit* view)
{
    const QColor windowText = view->palette().color(QPalette::WindowText);
    QStringList lines;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        QList<QTextCharFormat> formats{block.charFormat()};
        for (auto it = block.begin(); !it.atEnd(); ++it)
            formats.append(it.fragment().charFormat());
        QString code;
        for (const QTextCharFormat& format : formats) {
            const QColor colour = format.foreground().color();
            const QString c = colour == QColor(255, 0, 0) ? "R" : colour == windowText ? "W" : "?";
            const QString w = format.fontWeight() == QFont::Bold     ? "b"
                              : format.fontWeight() == QFont::Normal ? "r"
                                                                     : "?";
            if (code.isEmpty())
                code = c + w;
            else if (code != c + w)
                code = "mixed";
        }
        lines.append(code + "|" + block.text());
    }
    return lines;
}

const QString Equals(36, QLatin1Char('='));
const QStringList Advice{"|", "Rb|重要提示:请您仔细查核,尽量不要选择空表头(电子表格中的空字段)",
                         "Rb|如:F15,F16这些字段没有对应数据",
                         "Rb|选择的表中尽量要一个名称完全相同的字段名(表头),如表1中有个姓名,"
                         "那么表2或表3中也应该含有对应的"
                         "姓名字段(表头)",
                         "Rb|"};
const QString Closing = "Rb|通过系统分析:得出上面的表格均含有关联字段,如果您认为有问题可以在指定"
                        "表头处重新指定表头直到符合你的要求!";

} // namespace

class TestHeaderReview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useCjkFont(); }
    void report_data();
    void report();
    void verdict_data();
    void verdict();
    void leavingByCloseBoxOrOk_data();
    void leavingByCloseBoxOrOk();
    void windowLayout();
};

void TestHeaderReview::report_data()
{
    QTest::addColumn<Sheets>("sheets");
    QTest::addColumn<QString>("keyField");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("mergeSheets");

    // The empty line after the first sheet block takes the window-text colour in force and
    // the bold weight left by the last heading; Advice starts with that line.
    const auto lines = [](QStringList body, QStringList tail) {
        QStringList all{"Wr|以下是您对表头的设置情况:"};
        all += body;
        QStringList advice = Advice;
        advice[0] = (body.isEmpty() ? "Wr" : "Wb") + advice[0];
        all += advice;
        all += tail;
        return all;
    };

    QTest::addRow("two sheets, key unticked in the first")
        << Sheets{sheet("Sheet1$", {"姓名", "工资*", "奖金"}), sheet("Sheet2$", {"姓名*", "部门*"})}
        << "姓名"
        << lines({"Rb|Sheet1$" + Equals, "Wb|√工资", "Rb|Sheet2$" + Equals, "Wb|√姓名", "Wb|√部门"},
                 {"Rb|【Sheet1$】-姓名", "Rb|【Sheet2$】-姓名", Closing})
        << QStringList{"Sheet1$", "Sheet2$"};

    QTest::addRow("sheet without ticks: heading only")
        << Sheets{sheet("A$", {"姓名*"}), sheet("B$", {"姓名", "x"}), sheet("C$", {"姓名*"})}
        << "姓名"
        << lines({"Rb|A$" + Equals, "Wb|√姓名", "Rb|B$" + Equals, "Rb|C$" + Equals, "Wb|√姓名"},
                 {"Rb|【A$】-姓名", "Rb|【C$】-姓名", Closing})
        << QStringList{"A$", "C$"};

    QTest::addRow("field name with a trailing blank is no key field")
        << Sheets{sheet("A$", {"姓名*"}), sheet("B$", {"姓名 *", "工资*"})} << "姓名"
        << lines({"Rb|A$" + Equals, "Wb|√姓名", "Rb|B$" + Equals, "Wb|√姓名 ", "Wb|√工资"},
                 {"Rb|【A$】-姓名", "Rb|以下表格没有关联字段【姓名】:【B$】"})
        << QStringList{"A$", "B$"};

    QTest::addRow("key field with a trailing blank")
        << Sheets{sheet("A$", {"姓名*"}), sheet("B$", {"姓名 ", "x*"})} << "姓名 "
        << lines({"Rb|A$" + Equals, "Wb|√姓名", "Rb|B$" + Equals, "Wb|√x"},
                 {"Rb|【B$】-姓名 ", "Rb|以下表格没有关联字段【姓名 】:【A$】"})
        << QStringList{"A$", "B$"};

    QTest::addRow("letter case counts for the key field")
        << Sheets{sheet("A$", {"Name*"}), sheet("B$", {"name*"}), sheet("C$", {"x*"})} << "name"
        << lines({"Rb|A$" + Equals, "Wb|√Name", "Rb|B$" + Equals, "Wb|√name", "Rb|C$" + Equals,
                  "Wb|√x"},
                 {"Rb|【B$】-name", "Rb|以下表格没有关联字段【name】:【A$】【C$】"})
        << QStringList{"A$", "B$", "C$"};

    QTest::addRow("single sheet") << Sheets{sheet("工资$", {"姓名*", "工资*"})} << "姓名"
                                  << lines({"Rb|工资$" + Equals, "Wb|√姓名", "Wb|√工资"},
                                           {"Rb|【工资$】-姓名", Closing})
                                  << QStringList{"工资$"};

    // Nothing to merge: the closing line says so instead of claiming key fields.
    const QString nothing = "Rb|没有勾选了字段的表格，无从检查关联字段。";
    QTest::addRow("no ticks anywhere")
        << Sheets{sheet("A$", {"姓名"}), sheet("B$", {"姓名"})} << "姓名"
        << lines({"Rb|A$" + Equals, "Rb|B$" + Equals}, {nothing}) << QStringList{};

    QTest::addRow("no sheets") << Sheets{} << "姓名" << lines({}, {nothing}) << QStringList{};
}

void TestHeaderReview::report()
{
    QFETCH(Sheets, sheets);
    QFETCH(QString, keyField);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, mergeSheets);

    QStringList merge{"old$"};
    bool secondOnly = false;
    QLabel label6;
    HeaderReviewDialog review(sheets, keyField, merge, secondOnly, &label6, nullptr);

    // The verdict stands above the details (see verdict()), separated by an empty line.
    QStringList got = reportLines(review.reportView);
    const qsizetype details = got.indexOf("Wr|以下是您对表头的设置情况:");
    QVERIFY(details >= 2);
    QStringList verdictTexts;
    for (const QString& line : got.mid(0, details - 1))
        verdictTexts << line.mid(3);
    QCOMPARE(verdictTexts, ReviewVerdict(sheets, ReviewKeyFields(sheets, keyField, QString())));
    QCOMPARE(got[details - 1].mid(3), QString());
    got = got.mid(details);
    for (int i = 0; i < qMin(got.size(), lines.size()); ++i)
        QCOMPARE(got[i], lines[i]);
    QCOMPARE(got.size(), lines.size());
    QCOMPARE(merge, mergeSheets);
    // 表一 and 表二 by name; the sheets after them take no part.
    QString label = "此次要进行合并的表格:";
    for (qsizetype i = 0; i < mergeSheets.size(); ++i)
        label +=
            QStringList{"表一【", " 表二【", "  未参加：【"}.value(i, "【") + mergeSheets[i] + "】";
    QCOMPARE(label6.text(), label);
    QVERIFY(review.reportView->isReadOnly());
    QCOMPARE(secondOnly, false);
}

void TestHeaderReview::verdict_data()
{
    QTest::addColumn<Sheets>("sheets");
    QTest::addColumn<QStringList>("lines");

    const QString merge = "Wb|审核结论：以关联字段【姓名】合并 ";
    const QString compareOk = "Wb|生成并列对比表：可以生成。";
    const QString mergeOk = "Wb|生成合并表：可以生成。";
    QTest::addRow("both can run") << Sheets{sheet("A$", {"姓名*", "工资*"}),
                                            sheet("B$", {"姓名", "奖金*"})}
                                  << QStringList{merge + "表一【A$】 表二【B$】", compareOk,
                                                 mergeOk};
    QTest::addRow("field ticked in both: the merged table refuses")
        << Sheets{sheet("A$", {"姓名*"}), sheet("B$", {"姓名*"})}
        << QStringList{merge + "表一【A$】 表二【B$】", compareOk,
                       "Rb|生成合并表：不会生成——系统分析出有以下字段(表头)同时被选,"
                       "请重新处理后再试! 【姓名】"};
    const QString noKey = "工作表“A$”中没有关联字段“姓名”，请检查关联字段名。";
    QTest::addRow("key field missing: both refuse")
        << Sheets{sheet("A$", {"编号*"}), sheet("B$", {"姓名", "奖金*"})}
        << QStringList{merge + "表一【A$】 表二【B$】", "Rb|生成并列对比表：不会生成——" + noKey,
                       "Rb|生成合并表：不会生成——" + noKey};
    const QString one = "参与合并的工作表只有 1 个，至少需要两个才能生成。请先审核表头，选定两个"
                        "工作表的字段。";
    QTest::addRow("one sheet with ticks")
        << Sheets{sheet("A$", {"姓名*"}), sheet("B$", {"姓名"})}
        << QStringList{merge + "表一【A$】", "Rb|生成并列对比表：不会生成——" + one,
                       "Rb|生成合并表：不会生成——" + one};
    QTest::addRow("four sheets: two take part")
        << Sheets{sheet("A$", {"姓名", "a*"}), sheet("B$", {"姓名", "b*"}),
                  sheet("C$", {"姓名", "c*"}), sheet("D$", {"d*"})}
        << QStringList{merge + "表一【A$】 表二【B$】  未参加：【C$】【D$】", compareOk, mergeOk};
    QTest::addRow("no ticks")
        << Sheets{sheet("A$", {"姓名"})}
        << QStringList{"Rb|审核结论：没有勾选任何字段，没有要合并的表格。请在“②指定表头”中勾选"
                       "字段。"};
    QTest::addRow("no workbook")
        << Sheets{}
        << QStringList{"Rb|审核结论：还没有选择工作簿，没有可审核的表头。请先用“①选择EXCEL”选择"
                       "工作簿。"};
}

void TestHeaderReview::verdict()
{
    QFETCH(Sheets, sheets);
    QFETCH(QStringList, lines);
    QStringList merge;
    bool secondOnly = true;
    HeaderReviewDialog review(sheets, "姓名", merge, secondOnly, nullptr, nullptr);
    // The verdict opens the report; an empty line parts it from the details.
    const QStringList got = reportLines(review.reportView);
    QCOMPARE(got.mid(0, lines.size()), lines);
    QCOMPARE(got.value(lines.size()).section('|', 1), QString());
    QCOMPARE(got.value(lines.size() + 1), QString("Wr|以下是您对表头的设置情况:"));
}

void TestHeaderReview::leavingByCloseBoxOrOk_data()
{
    QTest::addColumn<bool>("byOk");
    QTest::addColumn<bool>("chooseNotGenerate");
    QTest::addColumn<QStringList>("mergeSheets");
    QTest::addColumn<bool>("secondOnly");
    QTest::addColumn<int>("result");

    // The order dialog moves B$ up before closing; the close box of the review skips it.
    QTest::addRow("close box") << false << false << QStringList{"A$", "B$", "C$"} << false
                               << int(QDialog::Rejected);
    QTest::addRow("ok, generate") << true << false << QStringList{"B$", "A$", "C$"} << true
                                  << int(QDialog::Accepted);
    QTest::addRow("ok, do not generate")
        << true << true << QStringList{"B$", "A$", "C$"} << false << int(QDialog::Accepted);
}

void TestHeaderReview::leavingByCloseBoxOrOk()
{
    QFETCH(bool, byOk);
    QFETCH(bool, chooseNotGenerate);
    QFETCH(QStringList, mergeSheets);
    QFETCH(bool, secondOnly);
    QFETCH(int, result);

    const Sheets sheets{sheet("A$", {"姓名*"}), sheet("B$", {"姓名*"}), sheet("C$", {"姓名*"})};
    QStringList merge;
    bool generateSecondOnly = !secondOnly; // must change on the ok paths, stay on the other
    if (!byOk)
        generateSecondOnly = false;
    QLabel label6;
    HeaderReviewDialog review(sheets, "姓名", merge, generateSecondOnly, &label6, nullptr);
    QCOMPARE(merge, (QStringList{"A$", "B$", "C$"}));

    bool orderDialogRan = false;
    QObject scope;
    whenModal<HeaderReviewDialog>(&scope, [byOk](HeaderReviewDialog* window) {
        if (byOk)
            QTest::mouseClick(window->okButton, Qt::LeftButton);
        else
            window->close();
    });
    whenModal<SheetOrderDialog>(&scope, [&](SheetOrderDialog* order) {
        orderDialogRan = true;
        QVERIFY(order->generateSecondOnlyButton->isChecked());
        order->sheetList->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
        QTest::mouseClick(order->moveUpButton, Qt::LeftButton);
        if (chooseNotGenerate)
            QTest::mouseClick(order->skipSecondOnlyButton, Qt::LeftButton);
        QTest::mouseClick(order->okButton, Qt::LeftButton);
    });

    QCOMPARE(review.exec(), result);
    QCOMPARE(orderDialogRan, byOk);
    QCOMPARE(merge, mergeSheets);
    QCOMPARE(generateSecondOnly, secondOnly);
    // The label keeps the order of the review, whatever the order dialog did.
    QCOMPARE(label6.text(), QString("此次要进行合并的表格:表一【A$】 表二【B$】  未参加：【C$】"));
}

void TestHeaderReview::windowLayout()
{
    QStringList merge;
    bool secondOnly = true;
    HeaderReviewDialog review({sheet("A$", {"姓名*"})}, "姓名", merge, secondOnly, nullptr,
                              nullptr);
    QCOMPARE(review.windowTitle(), QString("表头设置情况查看"));
    QCOMPARE(review.size(), QSize(758, 534));
    review.layout()->activate();
    QVERIFY2(review.reportView->height() >= 380,
             qPrintable(QString::number(review.reportView->height())));
    QCOMPARE(review.reportView->width(), 758);
    // A larger window gives the report all the room it gains.
    const QSize reportBefore = review.reportView->size();
    review.show();
    QVERIFY(QTest::qWaitForWindowExposed(&review));
    review.resize(958, 734);
    QTRY_COMPARE(review.reportView->size(), reportBefore + QSize(200, 200));
    QCOMPARE(review.reportView->palette().color(QPalette::Base),
             review.palette().color(QPalette::ToolTipBase));
    QCOMPARE(review.okButton->text(), QString("确定"));
    const QLabel* title = review.findChild<QLabel*>("titleLabel");
    QVERIFY(title);
    QCOMPARE(title->text(), QString(" 通用电子表格数据合并工具v2.0--临溪青禾软件  "));
    QVERIFY(review.okButton->geometry().right() > 800);
    QVERIFY(review.okButton->geometry().top() > review.reportView->geometry().bottom());
}

QTEST_MAIN(TestHeaderReview)
#include "tst_gui_headerreview.moc"
