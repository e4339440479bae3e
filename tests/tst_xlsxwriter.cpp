// The .xlsx writer, checked by reading its files back with an independent reader (openpyxl).
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"
#include "output/WriteTarget.h"
#include "output/XlsxWriter.h"
#include "source/EngineError.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The reader's view of a file: per sheet in order, its name, cells and column widths.
QJsonArray dumpSheets(const QString& path)
{
    // The script is handed the path and prints one JSON object on standard output; what goes to
    // standard error is shown only when the run fails.
    QProcess reader;
    reader.start(QStringLiteral(QINGHE_PYTHON),
                 {QStringLiteral(QINGHE_SCRIPTS "/xlsx_dump.py"), path});
    // A reader that hangs for 60 seconds, cannot start or exits with an error gives an empty
    // array, so a caller's check for three sheets fails instead of going on with half a dump.
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        qWarning("%s", reader.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object()[u"sheets"].toArray();
}

// A name that is not there gives an empty object, and looking up "cells" or "widths" in it then
// gives an empty object too.
QJsonObject sheetNamed(const QJsonArray& sheets, const QString& name)
{
    for (const QJsonValue& s : sheets)
        if (s[u"name"].toString() == name)
            return s.toObject();
    return {};
}

// Hidden and system entries count as well, so a temporary file left beside the target shows up
// whatever its name; sorting by name lets two listings be compared directly.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened gives a marker text, which keeps it apart from an empty file and
// from the contents the tests expect.
QByteArray fileContents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// A column letter for 1-based columns below 27, enough for these fixtures.
QString address(int row, int column)
{
    // Row 40, column 3 gives 'A' + 2, so "C40", the form of key the dump uses for its cells.
    return QString(QChar(u'A' + column - 1)) + QString::number(row);
}

} // namespace

class TestXlsxWriter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sheetsInOrder();
    void cells_data();
    void cells();
    void wholeTableReadsBack();
    void tallSheetBounds();
    void smallWorkbookMadeInline();
    void workersShortOfMemory();
    void widths();
    void saveLeavesModelAlone();
    void overwritesExistingFile();
    void longFileName();
    void failedSave_data();
    void failedSave();
    void targetChangedDuringSave_data();
    void targetChangedDuringSave();

private:
    // Outlives the save, so that later tests can compare the file with the model and check that
    // saving left the model as it was.
    OutputWorkbook m_workbook;
    QTemporaryDir m_folder;
    QJsonArray m_sheets;
};

void TestXlsxWriter::initTestCase()
{
    QVERIFY(m_folder.isValid());
    OutputWorkbookLink link(m_workbook);
    // Sheet2 as a merged table leaves it: a header without format, data cells with "@".
    link.SelectTargetSheet(QStringLiteral("Sheet2"));
    const QStringList header{"姓名", "工号", "身份证号", "编号", "账号",
                             "金额", "入职", "时刻",     "在职"};
    for (int c = 1; c <= header.size(); ++c)
        link.WriteCell(1, c, header[c - 1]);
    const QList<CellValue> row{T("张三"),
                               T("007"),
                               T("110101199003071234"),
                               T("00123"),
                               T("12345678901234567890"),
                               N(5000.5),
                               D(45123),
                               D(45123.75),
                               B(true)};
    for (int c = 1; c <= row.size(); ++c) {
        link.SetCellTextFormat(2, c);
        link.WriteCell(2, c, row[c - 1]);
    }
    const QList<CellValue> more{
        T("李四"), X,        E("#N/A"), T("1E5"),
        T(""),     N(-0.25), D(0.5),    T(QString::fromUtf16(u"a_x0041_b\x01_x00\uFFFF")),
        B(false)};
    for (int c = 1; c <= more.size(); ++c) {
        link.SetCellTextFormat(3, c);
        link.WriteCell(3, c, more[c - 1]);
    }
    // Numbers as numbers: each shown with the decimals of its text form, no "@".
    const QList<double> numbers{1470.75, 300, -0.5, 123456789012.5, 1e20};
    for (int c = 1; c <= numbers.size(); ++c) {
        m_workbook.setCellNumberForm(1, 4, c);
        link.WriteCell(4, c, N(numbers[c - 1]));
    }
    link.WriteCell(5, 1, QStringLiteral("仅在第一张表中的记录")); // a block title, plain
    link.AutoFitColumns();
    // Sheet1 a larger table, Sheet3 a lone cell far down: every sheet is written, in order.
    link.SelectTargetSheet(QStringLiteral("Sheet1"));
    for (int r = 1; r <= 300; ++r)
        for (int c = 1; c <= 4; ++c) {
            if (r > 1)
                link.SetCellTextFormat(r, c);
            if (c == 4 && r > 1)
                link.WriteCell(r, c, N(r + 0.25));
            else
                link.WriteCell(r, c, QStringLiteral("%1-%2").arg(r).arg(c));
        }
    link.SelectTargetSheet(QStringLiteral("Sheet3"));
    link.WriteCell(40, 3, QStringLiteral("孤"));

    const QString path = m_folder.filePath(QStringLiteral("结果.xlsx"));
    SaveWorkbookAsXlsx(m_workbook, path);
    QCOMPARE(folderEntries(m_folder.path()), QStringList{QStringLiteral("结果.xlsx")});
    m_sheets = dumpSheets(path);
    QCOMPARE(m_sheets.size(), 3);
}

void TestXlsxWriter::sheetsInOrder()
{
    QStringList names;
    for (const QJsonValue& s : m_sheets)
        names << s[u"name"].toString();
    QCOMPARE(names, (QStringList{"Sheet1", "Sheet2", "Sheet3"}));
    // Index 2 is the third sheet of the file, Sheet3. Its one cell lies in row 40, and the rows
    // above it must not bring cells of their own.
    const QJsonObject lone = m_sheets[2][u"cells"].toObject();
    QCOMPARE(lone.keys(), QStringList{QStringLiteral("C40")});
    QCOMPARE(lone[u"C40"].toArray()[0].toString(), QStringLiteral("孤"));
}

// The addresses refer to Sheet2 as initTestCase filled it: row 1 the header, rows 2 and 3 mixed
// values under the text format, row 4 number forms, row 5 the title.
void TestXlsxWriter::cells_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("json"); // [value, type, number format] as the reader sees it

    QTest::addRow("header is a plain string") << "B1"
                                              << R"(["工号","s","General"])";
    QTest::addRow("block title is plain") << "A5"
                                          << R"(["仅在第一张表中的记录","s","General"])";
    QTest::addRow("cjk text") << "A2"
                              << R"(["张三","s","@"])";
    QTest::addRow("leading zeros") << "B2"
                                   << R"(["007","s","@"])";
    QTest::addRow("18-digit id") << "C2"
                                 << R"(["110101199003071234","s","@"])";
    QTest::addRow("00123") << "D2"
                           << R"(["00123","s","@"])";
    QTest::addRow("20-digit string") << "E2"
                                     << R"(["12345678901234567890","s","@"])";
    QTest::addRow("number-like text") << "D3"
                                      << R"(["1E5","s","@"])";
    // The text format does not turn a number into text: the kind stays "n" while the format reads
    // "@".
    QTest::addRow("number stays a number") << "F2"
                                           << R"([5000.5,"n","@"])";
    QTest::addRow("negative fraction") << "F3"
                                       << R"([-0.25,"n","@"])";
    QTest::addRow("number as number, two decimals") << "A4"
                                                    << R"([1470.75,"n","0.00"])";
    QTest::addRow("number as number, whole") << "B4"
                                             << R"([300,"n","0"])";
    QTest::addRow("number as number, negative") << "C4"
                                                << R"([-0.5,"n","0.0"])";
    // General would show 1.23457E+11 in a spreadsheet.
    QTest::addRow("number as number, twelve digits") << "D4"
                                                     << R"([123456789012.5,"n","0.0"])";
    // 1e20 is the one value in row 4 that gets no fixed-decimals format, although its number form
    // was set like the others'.
    QTest::addRow("number as number, exponent") << "E4"
                                                << R"([1e20,"n","General"])";
    // Row 2 was given "@" throughout, yet a date carries a date format instead; under "@" a
    // spreadsheet would show the bare serial 45123.
    QTest::addRow("date shows as a date") << "G2"
                                          << R"(["2023-07-16T00:00:00","d","yyyy/m/d"])";
    // The serial's fraction is the time of day: 0.75 of 24 hours is 18:00. A fraction also brings
    // the time into the number format.
    QTest::addRow("date and time") << "H2"
                                   << R"(["2023-07-16T18:00:00","d","yyyy/m/d h:mm:ss"])";
    // A serial below 1 has no day part, so 0.5 is noon and the format has no date in it.
    QTest::addRow("time of day") << "G3"
                                 << R"(["12:00:00","d","h:mm:ss"])";
    // openpyxl shows the stored form without decoding it: the escaped underscore keeps the
    // literal _x0041_ from reading as "A" in a spreadsheet; characters XML cannot carry go
    // escaped.
    QTest::addRow("escape-like text") << "H3"
                                      << R"(["a_x005F_x0041_b_x0001__x00_xFFFF_","s","@"])";
    QTest::addRow("true") << "I2"
                          << R"([true,"b","@"])";
    QTest::addRow("false") << "I3"
                           << R"([false,"b","@"])";
    // The error value is stored as a string cell, so it is shown as its text rather than evaluated
    // as an error.
    QTest::addRow("error keeps its text") << "C3"
                                          << R"(["#N/A","s","@"])";
    // openpyxl reports a cell without a value as kind "n", so null with "n" means a cell that
    // holds nothing but its format.
    QTest::addRow("absent value keeps the format") << "B3"
                                                   << R"([null,"n","@"])";
    QTest::addRow("empty text keeps the format") << "E3"
                                                 << R"([null,"n","@"])";
}

void TestXlsxWriter::cells()
{
    QFETCH(QString, cell);
    QFETCH(QString, json);
    const QJsonObject cells = sheetNamed(m_sheets, QStringLiteral("Sheet2"))[u"cells"].toObject();
    // Checked first, so that a cell missing from the file is reported by its address and not as a
    // mismatch with an empty array.
    QVERIFY2(cells.contains(cell), qPrintable(cell));
    const QJsonArray expected = QJsonDocument::fromJson(("[" + json + "]").toUtf8()).array();
    QCOMPARE(cells[cell].toArray(), expected[0].toArray());
}

void TestXlsxWriter::wholeTableReadsBack()
{
    // Every cell of the larger sheet, and nothing else, with its kind and format.
    const QJsonObject cells = sheetNamed(m_sheets, QStringLiteral("Sheet1"))[u"cells"].toObject();
    // The exact count rules out surplus cells; the loop below then needs to visit only the
    // expected addresses.
    QCOMPARE(cells.size(), 300 * 4);
    for (int r = 1; r <= 300; ++r)
        for (int c = 1; c <= 4; ++c) {
            const QJsonArray got = cells[address(r, c)].toArray();
            // Follows the filling loop in initTestCase: D2 must be [2.25, "n", "@"], while D1 is
            // still text, ["1-4", "s", "General"].
            const QJsonArray want = c == 4 && r > 1
                                        ? QJsonArray{r + 0.25, "n", "@"}
                                        : QJsonArray{QStringLiteral("%1-%2").arg(r).arg(c), "s",
                                                     r > 1 ? "@" : "General"};
            if (got != want)
                QFAIL(qPrintable(QStringLiteral("%1: %2").arg(
                    address(r, c), QString::fromUtf8(QJsonDocument(got).toJson()))));
        }
}

void TestXlsxWriter::tallSheetBounds()
{
    // Tall enough that its rows are looked at on several threads before the save: the used
    // range the file records spans what each of them found.
    OutputWorkbook wb;
    wb.setCellValue(0, 1, 1, CellValue::fromText(QString())); // an empty text is left out
    for (int r = 2; r <= 70000; ++r)
        wb.setCellValue(0, r, 5, CellValue::fromNumber(r));
    wb.setCellValue(0, 52000, 3, CellValue::fromText(QStringLiteral("x")));
    wb.setCellTextFormat(0, 69000, 9);      // a format alone is written
    wb.setCellFill(0, 70001, 12, 0xFF0000); // a fill alone is not
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tall.xlsx"));
    SaveWorkbookAsXlsx(wb, path);
    QProcess python;
    python.start(QStringLiteral(QINGHE_PYTHON),
                 {QStringLiteral("-c"),
                  QStringLiteral("import re, sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "assert z.testzip() is None\n"
                                 "x = z.read('xl/worksheets/sheet1.xml').decode()\n"
                                 "print(re.search(r'<dimension ref=\"([^\"]*)\"', x).group(1),"
                                 " x.count('<row '))"),
                  path});
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    QCOMPARE(python.readAllStandardOutput().trimmed(), QByteArray("C2:I70000 69999"));
}

void TestXlsxWriter::smallWorkbookMadeInline()
{
    // Sheets with rows on three sheets are worth threads; one cell is made on the saving
    // thread, though every sheet is written.
    QVERIFY(XlsxWriterThreads(m_workbook) > 0);
    OutputWorkbook small;
    OutputWorkbookLink link(small);
    link.SelectTargetSheet(QStringLiteral("Sheet2"));
    link.WriteCell(2, 2, QStringLiteral("一格"));
    // Zero means that no worker threads are used and the saving thread makes all the parts itself;
    // the file is then read back to show that this path writes the same structure.
    QCOMPARE(XlsxWriterThreads(small), 0);
    const QString path = m_folder.filePath(QStringLiteral("一格.xlsx"));
    SaveWorkbookAsXlsx(small, path);
    const QJsonArray sheets = dumpSheets(path);
    QCOMPARE(sheets.size(), 3);
    const QJsonObject cells = sheetNamed(sheets, QStringLiteral("Sheet2"))[u"cells"].toObject();
    QCOMPARE(cells.size(), 1);
    QCOMPARE(cells[address(2, 2)].toArray(), (QJsonArray{QStringLiteral("一格"), "s", "General"}));
    QVERIFY(sheetNamed(sheets, QStringLiteral("Sheet1"))[u"cells"].toObject().isEmpty());
}

void TestXlsxWriter::workersShortOfMemory()
{
    // Workers that cannot get their buffers leave their blocks to the saving thread: the file
    // is the same as one made with them.
    QVERIFY(XlsxWriterThreads(m_workbook) > 0);
    const QString path = m_folder.filePath(QStringLiteral("no-workers.xlsx"));
    SetXlsxWriterWorkersShortOfMemoryForTests(true);
    const auto restore = qScopeGuard([] { SetXlsxWriterWorkersShortOfMemoryForTests(false); });
    SaveWorkbookAsXlsx(m_workbook, path);
    QCOMPARE(dumpSheets(path), m_sheets);
}

void TestXlsxWriter::widths()
{
    const QJsonObject widths = sheetNamed(m_sheets, QStringLiteral("Sheet2"))[u"widths"].toObject();
    // Nine columns, as many as the header has. The model counts sheets from 0, so sheet 1 is
    // Sheet2, but it counts columns from 1.
    for (int c = 1; c <= 9; ++c) {
        const double want = m_workbook.columnWidth(1, c);
        QVERIFY(want > 0);
        // The file stores the width with the grid's cell padding added (under one unit).
        const double got = widths[QString(QChar(u'A' + c - 1))].toDouble();
        QVERIFY2(got >= want && got < want + 1, qPrintable(QStringLiteral("column %1").arg(c)));
    }
    QVERIFY(!widths.contains(u"J"));
    // The CJK title in column A is the widest content there: 10 characters of width two.
    QCOMPARE(m_workbook.columnWidth(1, 1), 21.0);
    // Sheets that were not fitted keep the default widths.
    QVERIFY(sheetNamed(m_sheets, QStringLiteral("Sheet1"))[u"widths"].toObject().isEmpty());
}

void TestXlsxWriter::saveLeavesModelAlone()
{
    // Saving to a file does not clear the modified flag; row 5, checked next, is the block title,
    // the last row written.
    QVERIFY(m_workbook.isModified());
    QCOMPARE(m_workbook.lastRow(1), 5);
    QCOMPARE(m_workbook.cell(1, 2, 2)->value, T("007"));
}

void TestXlsxWriter::overwritesExistingFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.xlsx"));
    {
        // The inner scope closes the old file, so its contents are on disk before the save
        // replaces it.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // Read back instead of reusing the flags just set, because Qt also reports flags for the
    // current user, which were not among them.
    const QFile::Permissions permissions = QFile::permissions(path);
    OutputWorkbook wb;
    wb.setCellValue(1, 1, 1, T("新"));
    SaveWorkbookAsXlsx(wb, path);
    QCOMPARE(folderEntries(folder.path()), QStringList{QStringLiteral("out.xlsx")});
    QCOMPARE(QFile::permissions(path), permissions);
    const QJsonArray sheets = dumpSheets(path);
    QCOMPARE(sheets.size(), 3);
    QCOMPARE(sheets[1][u"cells"][u"A1"].toArray()[0].toString(), QStringLiteral("新"));
}

void TestXlsxWriter::longFileName()
{
    // The temporary beside the target must fit the file system's name limit too.
    QTemporaryDir folder;
    // 245 characters and ".xlsx" make 250, close to the usual limit of 255 bytes, so a temporary
    // name made by adding more than five bytes to this one would not fit.
    const QString name = QString(245, QLatin1Char('n')) + QStringLiteral(".xlsx");
    OutputWorkbook wb;
    SaveWorkbookAsXlsx(wb, folder.filePath(name));
    QCOMPARE(folderEntries(folder.path()), QStringList{name});
}

void TestXlsxWriter::failedSave_data()
{
    QTest::addColumn<QString>("target"); // relative to a fresh folder holding "file" and "out.xlsx"
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("tooLong");  // a cell text longer than a cell can hold
    QTest::addColumn<int>("sizeLimit"); // bytes a file may grow to, as on a full disk; 0: none

    // Each reason is a piece of the message the user sees, so rewording an error in the writer
    // means changing it here too.
    QTest::addRow("missing folder") << "missing/out.xlsx"
                                    << "不存在" << false << 0;
    QTest::addRow("under a regular file") << "file/out.xlsx"
                                          << "不是文件夹" << false << 0;
    QTest::addRow("target is a folder") << "sub"
                                        << "同名的文件夹已存在" << false << 0;
    QTest::addRow("no file name") << ""
                                  << "没有给出文件名" << false << 0;
    // Works only while the saved file outgrows 4096 bytes, so the rows failedSave writes must not
    // become too few.
    QTest::addRow("file size limit, over a file") << "out.xlsx"
                                                  << "文件超出了系统允许的大小" << false << 4096;
    QTest::addRow("text too long, over a file") << "out.xlsx"
                                                << "超过单元格上限 32767" << true << 0;
}

// Whatever makes the save fail, three things must hold: the error tells the reason and the path,
// the folder has the same entries as before, and the file already at the target keeps its
// contents.
void TestXlsxWriter::failedSave()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    QFETCH(bool, tooLong);
    QFETCH(int, sizeLimit);
    QTemporaryDir folder;
    for (const char* name : {"file", "out.xlsx"}) {
        QFile f(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    // Taken once "file", "out.xlsx" and "sub" exist, so that any difference after the save comes
    // from the save.
    const QStringList before = folderEntries(folder.path());

    OutputWorkbook wb;
    for (int r = 1; r <= 2000; ++r)
        wb.setCellValue(0, r, 1, T("数据"));
    // 32768 characters is one more than a cell holds. The cell sits at row 1500 of 2000, so valid
    // rows lie both before and after it.
    if (tooLong)
        wb.setCellValue(0, 1500, 2, T(QString(32768, QLatin1Char('x'))));
    // An empty target has to stay an empty path, since filePath would turn it into the folder
    // itself and test another failure.
    const QString path = target.isEmpty() ? QString() : folder.filePath(target);
    // Stays empty when the save throws nothing, and the check for the reason then fails.
    QString message;
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    if (sizeLimit > 0) {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails instead of killing
        rlimit limited = saved;
        // Only the soft limit is lowered. An unprivileged process cannot raise its hard limit
        // again, so lowering that too would make the restore below fail.
        limited.rlim_cur = rlim_t(sizeLimit);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    try {
        SaveWorkbookAsXlsx(wb, path);
    } catch (const EngineError& e) {
        message = e.message();
    }
    // Restored before the checks, because a failing QVERIFY returns from the function at once and
    // the limit would stay in force for the rest of the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    QVERIFY2(message.contains(reason), qPrintable(message));
    if (!path.isEmpty())
        QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
    QCOMPARE(folderEntries(folder.path()), before);
    QCOMPARE(fileContents(folder.filePath(QStringLiteral("out.xlsx"))), QByteArray("keep me"));
    // The target that names the folder "sub" must not put anything inside it either.
    QVERIFY(folderEntries(folder.filePath(QStringLiteral("sub"))).isEmpty());
}

namespace {

// What happens to the target between the end of the generation and the rename.
enum class Change
{
    None,
    LinkToInput,      // the link given as --output now points at the input
    LinkElsewhere,    // ... at another file
    FileReplaced,     // another file renamed over the target
    InputLinkedThere, // the input hard-linked under the target's name
    FolderReplaced,   // the target's folder moved away and a new one made under its name
    FileAppeared,     // a file made under the name that was free
};

void makeChange(Change change, QDir dir)
{
    const auto path = [&](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    switch (change) {
    case Change::None:
        break;
    case Change::LinkToInput:
    case Change::LinkElsewhere:
        QFile::remove(path("link.xlsx"));
        QFile::link(change == Change::LinkToInput ? "in.xlsx" : "other.xlsx", path("link.xlsx"));
        break;
    case Change::FileReplaced:
        QFile::remove(path("harmless.xlsx"));
        QFile::rename(path("other.xlsx"), path("harmless.xlsx"));
        break;
    case Change::InputLinkedThere:
        QFile::remove(path("harmless.xlsx"));
        QCOMPARE(::link(QFile::encodeName(path("in.xlsx")).constData(),
                        QFile::encodeName(path("harmless.xlsx")).constData()),
                 0);
        break;
    case Change::FolderReplaced:
        dir.rename(QStringLiteral("sub"), QStringLiteral("sub-moved"));
        dir.mkdir(QStringLiteral("sub"));
        break;
    case Change::FileAppeared: {
        QFile f(path("new.xlsx"));
        if (f.open(QIODevice::WriteOnly))
            f.write("stranger");
        break;
    }
    }
}

} // namespace

void TestXlsxWriter::targetChangedDuringSave_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("reason");  // empty: saved
    QTest::addColumn<QString>("savedAs"); // where the workbook lands when it is saved
    const QString changed = QStringLiteral("被换成了别的文件");
    QTest::addRow("nothing changes") << "link.xlsx" << Change::None << ""
                                     << "harmless.xlsx";
    QTest::addRow("new file, nothing changes") << "sub/new.xlsx" << Change::None << ""
                                               << "sub/new.xlsx";
    QTest::addRow("link re-pointed to the input")
        << "link.xlsx" << Change::LinkToInput << "输入的工作簿"
        << "";
    QTest::addRow("link re-pointed elsewhere")
        << "link.xlsx" << Change::LinkElsewhere << changed << "";
    QTest::addRow("another file renamed over the target")
        << "harmless.xlsx" << Change::FileReplaced << changed << "";
    QTest::addRow("input hard-linked in its place")
        << "harmless.xlsx" << Change::InputLinkedThere << changed << "";
    QTest::addRow("folder replaced") << "sub/new.xlsx" << Change::FolderReplaced << changed << "";
    QTest::addRow("file made where none was")
        << "new.xlsx" << Change::FileAppeared << changed << "";
}

void TestXlsxWriter::targetChangedDuringSave()
{
    QFETCH(QString, target);
    QFETCH(Change, change);
    QFETCH(QString, reason);
    QFETCH(QString, savedAs);
    QTemporaryDir folder;
    const QDir dir(folder.path());
    for (const char* name : {"in.xlsx", "harmless.xlsx", "other.xlsx"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    QVERIFY(
        QFile::link(QStringLiteral("harmless.xlsx"), dir.filePath(QStringLiteral("link.xlsx"))));
    QVERIFY(dir.mkdir(QStringLiteral("sub")));
    const QString input = dir.filePath(QStringLiteral("in.xlsx"));

    OutputWorkbook wb;
    wb.setCellValue(0, 1, 1, T("结果"));
    const WriteTarget resolved =
        ResolveWriteTarget(dir.filePath(target), QStringLiteral("输出文件"), {input});
    QString message;
    try {
        SaveWorkbookAsXlsx(wb, resolved, [&] { makeChange(change, dir); });
    } catch (const EngineError& e) {
        message = e.message();
        QCOMPARE(e.kind(), ErrorKind::BadTarget);
    }
    if (reason.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QVERIFY(fileContents(dir.filePath(savedAs)).startsWith("PK"));
    } else {
        QVERIFY2(message.contains(reason) && message.contains(target), qPrintable(message));
    }
    // The input is never written, nor any file but the target; no temporary is left.
    QCOMPARE(fileContents(input), QByteArray("in.xlsx"));
    if (savedAs != "harmless.xlsx")
        QVERIFY(!fileContents(dir.filePath(QStringLiteral("harmless.xlsx"))).startsWith("PK"));
    QVERIFY(!fileContents(dir.filePath(QStringLiteral("other.xlsx"))).startsWith("PK"));
    for (const QString& sub : {QString("."), QString("sub"), QString("sub-moved")})
        for (const QString& name : folderEntries(dir.filePath(sub)))
            QVERIFY2(!name.startsWith(QLatin1String(".~")), qPrintable(name));
    if (change == Change::FileAppeared)
        QCOMPARE(fileContents(dir.filePath(QStringLiteral("new.xlsx"))), QByteArray("stranger"));
}

QTEST_GUILESS_MAIN(TestXlsxWriter)
#include "tst_xlsxwriter.moc"
