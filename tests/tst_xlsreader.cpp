// The .xls reader: compound-file container, BIFF8/BIFF5 records, fixtures read as sheet
// tables, the corpus, and damaged input.

#include "source/CellBudget.h"
#include "source/EngineError.h"
#include "source/RawSheet.h"
#include "source/SheetTable.h"
#include "source/WorkbookConnection.h"
#include "xlsbuilder.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <thread>

using namespace xls;

namespace {

// Cells in position order as "row,col=kind:value", a later cell replacing an earlier one.
QString render(const RawSheet& sheet)
{
    std::map<std::pair<quint32, quint32>, CellValue> cells;
    for (const RawCell& c : sheet.cells)
        cells[{c.row, c.column}] = c.value;
    QStringList out;
    for (const auto& [pos, v] : cells) {
        QString value;
        switch (v.kind) {
        case ValueKind::Text:
            value = "t:" + v.text;
            break;
        case ValueKind::Number:
            value = "n:" + QString::number(v.number, 'g', 17);
            break;
        case ValueKind::DateTime:
            value = "d:" + QString::number(v.number, 'g', 17);
            break;
        case ValueKind::Duration:
            value = "dur:" + QString::number(v.number, 'g', 17);
            break;
        case ValueKind::Boolean:
            value = v.boolean() ? "b:1" : "b:0";
            break;
        case ValueKind::Error:
            value = "e:" + v.text;
            break;
        case ValueKind::Absent:
            value = "absent";
            break;
        }
        out << QString("%1,%2=%3").arg(pos.first).arg(pos.second).arg(value);
    }
    return out.join(' ');
}

// A whole table: the field names with their kinds, then every record's text forms.
QString renderTable(SheetTable& t)
{
    static const char* kinds[] = {"text", "number", "date", "bool"};
    QStringList lines, header;
    for (int f = 0; f < t.FieldCount(); ++f)
        header << t.FieldName(f) + ":" + kinds[int(t.KindOf(f))];
    lines << header.join('|');
    for (t.First(); !t.AtEnd(); t.Next()) {
        QStringList row;
        for (int f = 0; f < t.FieldCount(); ++f)
            row << t.TextOf(t.CurrentRecord(), f);
        lines << row.join('|');
    }
    return lines.join('\n');
}

QString writeTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    // QFAIL cannot be used in a function that returns a value, so a failed or short write ends the
    // program. The file is closed on return, before a test opens the path.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString data(const QString& name)
{
    return QStringLiteral(QINGHE_TEST_DATA) + "/" + name;
}

// A BIFF8 workbook with one worksheet "S" holding `body` and the given extra globals.
QByteArray book8(const QByteArray& body, const QByteArray& globals = {})
{
    return compoundFile(workbook(globals, {sheet8("S", body)}));
}

// BIFF5 LABEL: 8-bit text in the workbook's code page.
QByteArray label5(quint16 r, quint16 c, const QByteArray& bytes)
{
    // The fields are row, column, XF index and byte count. Unlike a BIFF8 string there is no
    // option byte, and the count is in bytes, so a two-byte GBK character counts twice.
    return rec(0x0204, u16(r) + u16(c) + u16(0) + u16(quint16(bytes.size())) + bytes);
}

QByteArray book5(const QByteArray& globals, const QByteArray& nameBytes, const QByteArray& body,
                 const QString& streamName = "Book")
{
    // The name is given as raw bytes behind a one-byte length, so a test can write it in the
    // workbook's own code page.
    Sheet s{u8(quint8(nameBytes.size())) + nameBytes, body};
    Container c;
    c.streamName = streamName;
    return compoundFile(workbook(globals, {s}, false), c);
}

} // namespace

class TestXlsReader : public QObject
{
    Q_OBJECT
private slots:
    // Synthetic workbooks: one worksheet's cells as read, or the error it gives.
    void records_data();
    void records();
    void largeStreams_data();
    void largeStreams();
    void windowEdges_data();
    void windowEdges();
    void sheetList_data();
    void sheetList();
    void fixtures_data();
    void fixtures();
    void sampleKeys();
    void corpus_data();
    void corpus();
    void damagedNeverCrash();
    void crashFixtures_data();
    void crashFixtures();
    void cellBudget();
    void textsCountAgainstTheBudget_data();
    void textsCountAgainstTheBudget();
    void budgetHoldsForSheetsReadAtOnce_data();
    void budgetHoldsForSheetsReadAtOnce();
};

void TestXlsReader::records_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected"); // rendered cells, or "error:" and a part of it

    const QByteArray cells = number(0, 0, 1.5) + labelSst(0, 1, 0);
    const QByteArray oneString = sst({"名字"});
    QTest::addRow("mini stream") << book8(cells, oneString) << "0,0=n:1.5 0,1=t:名字";
    {
        Container c;
        c.forceRegular = true;
        QTest::addRow("small stream outside the mini stream")
            << compoundFile(workbook(oneString, {sheet8("S", cells)}), c) << "error:小扇区";
    }
    QByteArray many;
    for (int r = 0; r < 400; ++r)
        many += number(quint16(r), 0, r);
    QString manyExpected;
    for (int r = 0; r < 400; ++r)
        manyExpected += QString("%1%2,0=n:%2").arg(r ? " " : "").arg(r);
    QTest::addRow("regular stream") << book8(many) << manyExpected;
    {
        Container c;
        c.sectorShift = 12;
        QTest::addRow("4096-byte sectors, large stream")
            << compoundFile(workbook({}, {sheet8("S", many)}), c) << manyExpected;
        QTest::addRow("4096-byte sectors, mini stream")
            << compoundFile(workbook(oneString, {sheet8("S", cells)}), c) << "0,0=n:1.5 0,1=t:名字";
    }
    {
        Container c;
        c.scatter = true;
        QTest::addRow("stream sectors out of order")
            << compoundFile(workbook({}, {sheet8("S", many)}), c) << manyExpected;
        QTest::addRow("mini sectors out of order")
            << compoundFile(workbook(oneString, {sheet8("S", cells + number(1, 0, 2))}), c)
            << "0,0=n:1.5 0,1=t:名字 1,0=n:2";
    }
    {
        Container c;
        c.streamName = "WORKBOOK";
        QTest::addRow("stream name in capitals")
            << compoundFile(workbook(oneString, {sheet8("S", cells)}), c) << "0,0=n:1.5 0,1=t:名字";
    }
    {
        // The file ends inside its last sector (the FAT's here): the missing tail reads as
        // zeros, as other readers do.
        const QByteArray f = book8(many);
        QTest::addRow("short last sector") << f.left(f.size() - 100) << manyExpected;
    }

    // SST: a string whose characters run into a CONTINUE record switch from 8 to 16 bits
    // there; the next string starts a fresh header right after.
    {
        QByteArray first = u32(3) + u32(3) + u16(6) + u8(0) + "abc";
        QByteArray cont = u8(1) + chars("d中文", true) + xstr("") + xstr("尾");
        QTest::addRow("SST string split, 8 then 16 bits")
            << book8(labelSst(0, 0, 0) + labelSst(1, 0, 1) + labelSst(2, 0, 2),
                     rec(0x00FC, first) + rec(0x003C, cont))
            << "0,0=t:abcd中文 1,0=t: 2,0=t:尾";
    }
    {
        // The header ends exactly at the record's end: the characters begin in the CONTINUE
        // record with an option byte of their own.
        QByteArray first = u32(1) + u32(1) + u16(2) + u8(0);
        QByteArray cont = u8(1) + chars("汉字", true);
        QTest::addRow("SST header at record end")
            << book8(labelSst(0, 0, 0), rec(0x00FC, first) + rec(0x003C, cont)) << "0,0=t:汉字";
    }
    {
        // Rich-text runs and a phonetic block, both running on into the next CONTINUE.
        QByteArray s1 = u16(2) + u8(0x0C) + u16(2) + u32(6) + "ab" + u32(0x00010000);
        QByteArray rest = u32(0x00020001) + QByteArray(6, 'x') + xstr("next");
        QTest::addRow("SST rich text and phonetic block across CONTINUE")
            << book8(labelSst(0, 0, 0) + labelSst(0, 1, 1),
                     rec(0x00FC, u32(2) + u32(2) + s1) + rec(0x003C, rest))
            << "0,0=t:ab 0,1=t:next";
    }
    {
        QByteArray body = u32(3) + u32(3);
        QByteArray s = xstr(QString(20, QChar(u'字')));
        QByteArray recs = rec(0x00FC, body + s.left(13)) + rec(0x003C, u8(1) + s.mid(13, 10)) +
                          rec(0x003C, u8(0x01) + s.mid(23) + xstr("x") + xstr("y"));
        QTest::addRow("SST string across three records")
            << book8(labelSst(0, 0, 0) + labelSst(0, 1, 2), recs)
            << "0,0=t:" + QString(20, QChar(u'字')) + " 0,1=t:y";
    }
    QTest::addRow("LABELSST beyond the table")
        << book8(labelSst(0, 0, 5), oneString) << "error:共享字符串表中不存在的第 6 项";

    QTest::addRow("RK forms") << book8(rk(0, 0, (quint32(-7) << 2) | 2) +
                                       rk(0, 1, (12345u << 2) | 3) + rk(0, 2, 0x3FF00000u) +
                                       rk(0, 3, 0x3FF00000u | 1))
                              << "0,0=n:-7 0,1=n:123.45 0,2=n:1 0,3=n:0.01";
    QTest::addRow("MULRK") << book8(rec(0x00BD, u16(3) + u16(2) + u16(0) + u32((5u << 2) | 2) +
                                                    u16(0) + u32((6u << 2) | 2) + u16(3)))
                           << "3,2=n:5 3,3=n:6";
    QTest::addRow("BOOLERR keeps booleans and errors apart")
        << book8(boolErr(0, 0, 1, false) + boolErr(0, 1, 0, false) + boolErr(1, 0, 0x00, true) +
                 boolErr(1, 1, 0x07, true) + boolErr(1, 2, 0x0F, true) + boolErr(1, 3, 0x17, true) +
                 boolErr(1, 4, 0x1D, true) + boolErr(1, 5, 0x24, true) + boolErr(1, 6, 0x2A, true))
        << "0,0=b:1 0,1=b:0 1,0=e:#NULL! 1,1=e:#DIV/0! 1,2=e:#VALUE! 1,3=e:#REF! 1,4=e:#NAME? "
           "1,5=e:#NUM! 1,6=e:#N/A";
    {
        const QString longText(9000, QChar(u'长'));
        const QByteArray s = xstr(longText);
        // A long STRING record runs on in CONTINUE records, each starting with an option byte.
        const QByteArray stringRecs = rec(0x0207, s.left(8001)) +
                                      rec(0x003C, u8(1) + s.mid(8001, 8000)) +
                                      rec(0x003C, u8(1) + s.mid(16001));
        QTest::addRow("FORMULA cached results")
            << book8(formulaNumber(0, 0, 2.5) + formulaTyped(0, 1, 1, 1) +
                     formulaTyped(0, 2, 2, 0x2A) + formulaTyped(0, 3, 3) + formulaTyped(0, 4, 0) +
                     rec(0x04BC, QByteArray(10, '\0')) + rec(0x0207, xstr("公式")) +
                     formulaTyped(0, 5, 0) + stringRecs + formulaTyped(0, 6, 0) + number(0, 7, 1))
            << "0,0=n:2.5 0,1=b:1 0,2=e:#N/A 0,3=t: 0,4=t:公式 0,5=t:" + longText +
                   " 0,6=t: 0,7=n:1";
    }

    // Dates: built-in ids, FORMAT records, elapsed time, and the 1904 system.
    const QByteArray xfs = xf(0) + xf(14) + xf(164) + xf(165) + xf(166) + xf(56) + xf(4) + xf(20);
    const QByteArray formats = format8(164, "[$-804]yyyy\"年\"m\"月\"") + format8(165, "[h]:mm") +
                               format8(166, "0\" days\"");
    const QByteArray dateCells =
        number(0, 0, 45000, 0) + number(0, 1, 45000, 1) + number(0, 2, 45000, 2) +
        number(0, 3, 1.5, 3) + number(0, 4, 3, 4) + rk(0, 5, (45000u << 2) | 2, 5) +
        number(0, 6, 2, 6) + formulaNumber(0, 7, 45000.5, 1) + number(0, 8, 1, 99);
    QTest::addRow("date formats")
        << book8(dateCells, formats + xfs)
        << "0,0=n:45000 0,1=d:45000 0,2=d:45000 0,3=dur:1.5 0,4=n:3 0,5=d:45000 0,6=n:2 "
           "0,7=d:45000.5 0,8=n:1";
    // Only a calendar date counts from 1904: a time of day (h:mm) and a length of time
    // ([h]:mm) are the same number in both systems.
    QTest::addRow("1904 date system")
        << book8(number(0, 0, 0, 1) + number(0, 1, 43000.25, 1) + number(0, 2, 43000, 0) +
                     number(0, 3, 1.5, 3) + number(0, 4, 0.5, 7) + number(0, 5, 45000.5, 2),
                 formats + rec(0x0022, u16(1)) + xfs)
        << "0,0=d:1462 0,1=d:44462.25 0,2=n:43000 0,3=dur:1.5 0,4=d:0.5 0,5=d:46462.5";

    QTest::addRow("cells outside DIMENSION, embedded chart skipped")
        << book8(rec(0x0200, u32(0) + u32(1) + u16(0) + u16(1) + u16(0)) + number(0, 0, 1) +
                 number(300, 200, 2) + bof(0x0020) + number(5, 5, 99) + bof(0x0020) + eof() +
                 eof() + rec(0x0201, u16(7) + u16(7) + u16(0)) +
                 rec(0x00BE, u16(8) + u16(0) + u16(0) + u16(0) + u16(1)) + number(1, 1, 3))
        << "0,0=n:1 1,1=n:3 300,200=n:2";

    // The cells are sized from DIMENSION, which may claim far more than the sheet holds, or
    // be cut short: either way the cells read as they stand.
    QTest::addRow("DIMENSION claiming a whole worksheet")
        << book8(rec(0x0200, u32(0) + u32(65536) + u16(0) + u16(256) + u16(0)) + number(0, 0, 1) +
                 number(65535, 255, 2))
        << "0,0=n:1 65535,255=n:2";
    QTest::addRow("DIMENSION cut short")
        << book8(rec(0x0200, u16(0) + u16(1) + u16(0)) + number(0, 0, 1)) << "0,0=n:1";
    QTest::addRow("DIMENSION ending before it starts")
        << book8(rec(0x0200, u32(9) + u32(1) + u16(4) + u16(2) + u16(0)) + number(0, 0, 1))
        << "0,0=n:1";

    // BIFF5: 8-bit text through the code page.
    const QByteArray gbkName("\xB9\xA4\xD7\xCA"); // 工资
    QTest::addRow("BIFF5 GBK") << book5(rec(0x0042, u16(936)), gbkName,
                                        label5(0, 0, "\xD0\xD5\xC3\xFB") + label5(1, 0, "abc") +
                                            label5(2, 0, "\xC4\xE3\x81") +
                                            rec(0x0207, u16(1) + "z"))
                               << QString("0,0=t:姓名 1,0=t:abc 2,0=t:") + "你" + QChar(0xFFFD);
    // Only the bytes at fault give way: C4 cannot be followed by "0", 81 not by a blank, and a
    // lead byte at the end has nothing to follow it.
    QTest::addRow("BIFF5 GBK with bytes that are no character")
        << book5(rec(0x0042, u16(936)), gbkName,
                 label5(0, 0, "\xC4\x30\xC4\xE3\xE3") + label5(1, 0, "\x81 a\xC4\xE3"))
        << QString("0,0=t:") + QChar(0xFFFD) + "0你" + QChar(0xFFFD) + " 1,0=t:" + QChar(0xFFFD) +
               " a你";
    QTest::addRow("BIFF5 without CODEPAGE is 1252")
        << book5({}, "Blatt", label5(0, 0, "caf\xE9 \x80"), "Workbook") << "0,0=t:café €";
    QTest::addRow("BIFF5 Mac Roman")
        << book5(rec(0x0042, u16(10000)), "S", label5(0, 0, "\x8A\xA5")) << "0,0=t:ä•";
    QTest::addRow("BIFF5 RSTRING and FORMULA string")
        << book5(rec(0x0042, u16(1252)), "S",
                 rec(0x00D6, u16(0) + u16(0) + u16(0) + u16(4) + "rich" + u8(1) + u16(0) + u8(3)) +
                     formulaTyped(0, 1, 0) + rec(0x0207, u16(3) + "f\xE9x"))
        << "0,0=t:rich 0,1=t:féx";

    // Refusals and damage.
    QTest::addRow("FILEPASS") << book8(cells, rec(0x002F, u16(1) + QByteArray(52, '\0')))
                              << "error:已加密";
    QTest::addRow("BIFF4 stream inside a compound file")
        << compoundFile(rec(0x0409, u16(0) + u16(0x10)) + eof()) << "error:旧格式";
    QTest::addRow("no workbook stream") << [] {
        Container c;
        c.streamName = "WordDocument";
        return compoundFile(workbook({}, {sheet8("S", {})}), c);
    }() << "error:没有 Excel 工作簿数据";
    QTest::addRow("stream does not start with BOF")
        << compoundFile(number(0, 0, 1) + eof()) << "error:BOF";
    QTest::addRow("file shorter than a header")
        << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(60, '\0')
        << "error:只有 68 字节";
    QTest::addRow("column beyond the 256 of a worksheet")
        << book8(number(0, 0, 1) + number(4, 256, 2)) << "error:第 5 行有一个单元格位于第 257 列";
    QTest::addRow("MULRK running past the last column")
        << book8(rec(0x00BD, u16(0) + u16(255) + u16(0) + u32(2) + u16(0) + u32(6) + u16(256)))
        << "error:第 257 列";
    QTest::addRow("record cut short inside a sheet")
        << book8(number(0, 0, 1) + rec(0x0203, u16(1) + u16(0))) << "error:工作表“S”";
    {
        // The sheet's offset (after the 20-byte BOF and the BOUNDSHEET header) points nowhere.
        QByteArray wb = workbook({}, {sheet8("S", cells)});
        qToLittleEndian(quint32(0x7FFFFFF0), wb.data() + 24);
        QTest::addRow("sheet offset beyond the stream")
            << compoundFile(wb) << "error:工作表“S”的数据位置超出了工作簿数据流";
    }
    {
        Container c;
        c.patchFat = [](std::vector<quint32>& fat, quint32 start) { fat[start + 2] = start; };
        QTest::addRow("FAT chain cycle")
            << compoundFile(workbook({}, {sheet8("S", many)}), c) << "error:成环";
    }
    {
        // Every FAT slot of the header and of one DIFAT sector names the same FAT sector.
        QByteArray file = compoundFile(workbook({}, {sheet8("S", many)}));
        const QByteArray fatSector = file.mid(76, 4);
        const quint32 difatSector = quint32(file.size() / 512 - 1);
        for (int i = 0; i < 109; ++i)
            file.replace(76 + 4 * i, 4, fatSector);
        file += fatSector.repeated(127) + u32(0xFFFFFFFE);
        file.replace(44, 4, u32(109 + 127));
        file.replace(68, 4, u32(difatSector) + u32(1));
        QTest::addRow("FAT sector listed again and again") << file << "error:被重复列出";
    }
    {
        Container c;
        c.patchFat = [](std::vector<quint32>& fat, quint32 start) { fat[start + 1] = 5000; };
        QTest::addRow("sector number out of range")
            << compoundFile(workbook({}, {sheet8("S", many)}), c) << "error:超出了范围";
    }
}

void TestXlsReader::records()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = writeTemp(dir, "测试 文件.xls", file);
    QString result;
    try {
        auto book = openWorkbookFile(path);
        QVERIFY(!book->worksheetNames().empty());
        result = render(book->readSheet(0));
    } catch (const EngineError& e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
        result = "error:" + e.message();
    }
    if (expected.startsWith("error:"))
        QVERIFY2(result.startsWith("error:") && result.contains(expected.mid(6)),
                 qPrintable(result));
    else
        QCOMPARE(result, expected);
}

void TestXlsReader::largeStreams_data()
{
    // Streams many times the reader's window, read through their sector chains: shared
    // strings and cells whose records (and CONTINUE records) lie across the window's edges.
    QTest::addColumn<int>("sectorShift");
    QTest::addColumn<bool>("scatter");
    // The shift 9 gives 512-byte sectors and 12 gives 4,096.
    QTest::addRow("512-byte sectors in order") << 9 << false;
    QTest::addRow("512-byte sectors out of order") << 9 << true;
    QTest::addRow("4096-byte sectors out of order") << 12 << true;
}

void TestXlsReader::largeStreams()
{
    QFETCH(int, sectorShift);
    QFETCH(bool, scatter);
    // About 300 KB of shared strings in SST and CONTINUE records, each holding whole strings.
    std::vector<QString> strings;
    // Padding to 48 characters makes each string 3 + 96 = 99 bytes, and the number in it keeps the
    // strings distinct, so a wrong index shows.
    for (int i = 0; i < 3000; ++i)
        strings.push_back(QString("共享%1").arg(i).leftJustified(48, QChar(u'字')));
    QByteArray globals;
    {
        QByteArray piece = u32(quint32(strings.size())) + u32(quint32(strings.size()));
        bool first = true;
        for (const QString& s : strings) {
            const QByteArray x = xstr(s);
            // 8,224 bytes is the most that a BIFF8 record may hold. The first piece, with its 8
            // bytes of counts, takes 82 strings (8,126 bytes) and a later full one 83 (8,217).
            // Strings stay whole, so these CONTINUE records start with a string header and no
            // option byte.
            if (piece.size() + x.size() > 8224) {
                globals += rec(first ? 0x00FC : 0x003C, piece);
                piece.clear();
                first = false;
            }
            piece += x;
        }
        // The last piece is still waiting when the loop ends.
        globals += rec(first ? 0x00FC : 0x003C, piece);
    }
    // About 900 KB of cells: numbers, shared strings and, every 300 rows, a 9,000-character
    // LABEL running on in two CONTINUE records.
    QByteArray body;
    QStringList expected;
    for (quint16 r = 0; r < 12000; ++r) {
        // The 3,000 strings are used four times over 12,000 rows, so reading goes back to the
        // start of the table while the cells move on.
        body += number(r, 0, r * 0.5) + labelSst(r, 1, r % 3000);
        // Added in the order in which render() sorts: by row, then columns 0, 1 and, where there
        // is one, 2.
        expected << QString("%1,0=n:%2").arg(r).arg(r * 0.5, 0, 'g', 17)
                 << QString("%1,1=t:%2").arg(r).arg(strings[r % 3000]);
        if (r % 300 == 7) {
            // The row number replaces the first five characters, so the 40 long labels differ from
            // one another. The text may be shorter than 9,000 characters, as with row 7 (8,996);
            // the last CONTINUE record takes up the difference.
            const QString text = QString(9000, QChar(u'长')).replace(0, 5, QString::number(r));
            const QByteArray s = xstr(text);
            body += rec(0x0204, u16(r) + u16(2) + u16(0) + s.left(8001)) +
                    rec(0x003C, u8(1) + s.mid(8001, 8000)) + rec(0x003C, u8(1) + s.mid(16001));
            expected << QString("%1,2=t:%2").arg(r).arg(text);
        }
    }
    Container c;
    c.sectorShift = sectorShift;
    c.scatter = scatter;
    QTemporaryDir dir;
    // The small sheet lies behind the large one, so reading it starts several windows into the
    // stream.
    const QString path = writeTemp(
        dir, "大.xls",
        compoundFile(workbook(globals, {sheet8("大表", body), sheet8("小表", number(3, 4, 5))}),
                     c));
    const auto book = openWorkbookFile(path);
    QCOMPARE(render(book->readSheet(0)), expected.join(' '));
    QCOMPARE(render(book->readSheet(1)), QString("3,4=n:5"));
}

void TestXlsReader::windowEdges_data()
{
    // The reader reads a stream 256 KiB at a time from where its walk starts (the stream's
    // start for the globals, the BOF for a sheet). A record followed by CONTINUE records ends
    // `gap` bytes before such an edge, so that looking for the next record moves the window
    // while the first is still being read.
    QTest::addColumn<int>("gap");
    // The next record's header takes the four bytes after the gap. With 0 it starts on the edge,
    // with 1 to 3 the edge cuts it, with 4 it ends there, and with 9 the edge falls five bytes
    // into the record's data.
    for (int gap : {0, 1, 2, 3, 4, 9})
        QTest::addRow("%d bytes before the edge", gap) << gap;
}

void TestXlsReader::windowEdges()
{
    QFETCH(int, gap);
    constexpr int kEdge = 256 << 10;
    // A BIFF8 BOF: 4 bytes of header and 16 of data. It counts as part of the distance to the edge
    // for the globals and for the sheet alike.
    constexpr int kBof = 20;
    // Ignored records of exactly `bytes` bytes in all.
    const auto padding = [](int bytes) {
        QByteArray out;
        while (bytes > 0) {
            int n = std::min(bytes, 8000);
            // A rest of 1 to 3 bytes could not hold a record header, so this record gives up four
            // bytes: 8,002 is split into 7,996 and 6, not 8,000 and 2. The total asked for must be
            // at least 4.
            if (bytes - n > 0 && bytes - n < 4)
                n -= 4;
            out += rec(0x0099, QByteArray(n - 4, '\0'));
            bytes -= n;
        }
        return out;
    };
    const QByteArray sstRecords =
        rec(0x00FC, u32(2) + u32(2) + xstr("边缘一")) + rec(0x003C, xstr("边缘二"));
    // Header, the two counts and the first string: 4 + 8 + 9 = 21 bytes. This is the record that
    // must end at the gap; the CONTINUE after it is left out.
    const int sstFirst = 4 + 8 + int(xstr("边缘一").size());
    // For a gap of 0 this is 262,144 - 20 - 21 = 262,103 bytes of padding.
    const QByteArray globals = padding(kEdge - gap - kBof - sstFirst) + sstRecords;

    const QString text = QStringLiteral("标签文字");
    const QByteArray s = xstr(text);
    // Three bytes of string header and two of the four characters; the other two follow in the
    // CONTINUE record behind an option byte.
    const QByteArray label = rec(0x0204, u16(1) + u16(0) + u16(0) + s.left(7));
    const QByteArray cells = labelSst(0, 0, 0) + labelSst(0, 1, 1);
    // What comes before the padding and the label after it are both taken off, so the label's end
    // lies at the gap. The number at the end shows that reading goes on at the right place once
    // the window has moved.
    const QByteArray body = cells + padding(kEdge - gap - kBof - int(cells.size() + label.size())) +
                            label + rec(0x003C, u8(1) + s.mid(7)) + number(2, 0, 7);

    QTemporaryDir dir;
    const auto book = openWorkbookFile(writeTemp(dir, "边缘.xls", book8(body, globals)));
    QCOMPARE(render(book->readSheet(0)),
             QString("0,0=t:边缘一 0,1=t:边缘二 1,0=t:标签文字 2,0=n:7"));
}

void TestXlsReader::sheetList_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("names");
    // The list entry's type and the kind in the sheet's BOF are set to agree, for the chart here
    // and for the macro sheet below.
    Sheet chart = sheet8("图表", {});
    chart.type = 2;
    chart.bofKind = 0x0020;
    Sheet macro = sheet8("宏", {});
    macro.type = 1;
    macro.bofKind = 0x0040;
    // A dialog sheet is listed as an ordinary worksheet. Only the bit 0x0010 in its record 0x0081
    // gives it away, so the reader has to look into the sheet itself. Sheet B has the same record
    // without that bit (0x04C1) and must stay.
    Sheet dialog = sheet8("对话框", rec(0x0081, u16(0x0010)));
    Sheet hidden = sheet8("隐藏", {});
    hidden.visibility = 1;
    Sheet veryHidden = sheet8("深藏", {});
    veryHidden.visibility = 2;
    // The order expected is that of the workbook, B before A. Both degrees of hiding, 1 and 2,
    // stay in the list.
    QTest::addRow("worksheets only, hidden ones included")
        << compoundFile(workbook({}, {sheet8("B", rec(0x0081, u16(0x04C1))), chart, macro, dialog,
                                      hidden, veryHidden, sheet8("A", {})}))
        << QStringList{"B", "隐藏", "深藏", "A"};
}

void TestXlsReader::sheetList()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    auto book = openWorkbookFile(writeTemp(dir, "b.xls", file));
    QStringList got;
    for (const QString& n : book->worksheetNames())
        got << n;
    QCOMPARE(got, names);
    // The index passed to readSheet() counts worksheets, not entries of the workbook's list: 1 is
    // the first hidden sheet, although a chart, a macro sheet and a dialog stand before it.
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(render(book->readSheet(i)), QString());
}

// The expected text is in the form of renderTable(): one line of field names with kinds, then one
// line for each record.
void TestXlsReader::fixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("table");
    // The work numbers are text, so 007 keeps its zeros. The dollar sign belongs to the sheet name
    // as the connection lists it.
    QTest::addRow("sample 工资")
        << "sample.xls"
        << "工资$"
        << "姓名:text|工号:text|身份证号:text|入职日期:date|基本工资:number|奖金:number\n"
           "张三|007|110101199003071234|2020/3/1|5000|1200.5\n"
           "李四|012|32010219851201456X|2018/7/15|6200|800\n"
           "王五|103|440301199512310011|2021/11/30|4800.75|0";
    QTest::addRow("sample 其他工资") << "sample.xls"
                                     << "其他工资$"
                                     << "姓名:text|补贴:number|扣款:number|备注:text\n"
                                        "李四|300|50|交通\n"
                                        "张三|200|0|\n"
                                        "赵六|150|20.25|新员工";
    QTest::addRow("header only") << "kinds.xls"
                                 << "表头$"
                                 << "姓名:text|部门:text|金额:text";
    // Sixteen numeric columns, of which the 15th has no header. It is named F15 after its
    // position, counted from 1.
    QString blank15;
    for (int i = 1; i <= 16; ++i)
        blank15 +=
            (i > 1 ? "|" : "") + (i == 15 ? QString("F15") : QString("列%1").arg(i)) + ":number";
    blank15 += "\n1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16";
    QTest::addRow("blank 15th header") << "kinds.xls"
                                       << "空表头$" << blank15;
    // These are the texts a table shows, not raw values: a date without a time shows just the
    // date, a time of day just the time, and errors become text. A fraction is given with 15
    // digits, not with the 17 of render().
    QTest::addRow("kinds") << "kinds.xls"
                           << "类型$"
                           << "日期:date|日期时间:date|时间:date|错误:text|公式数:number|"
                              "公式布尔:bool|空文本:text|无值:text\n"
                              "2024/2/29|2024/3/1 8:30:00|8:30:00|#DIV/0!|42|True||#N/A\n"
                              "1900/3/1|2000/1/1 23:59:59|18:00:00|#VALUE!|0.333333333333333|"
                              "False||#VALUE!";
}

void TestXlsReader::fixtures()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(QString, table);
    // Declared before the table that gets its address, so that it is destroyed after it.
    WorkbookConnection connection;
    connection.Connect(data(file));
    // Checked first, so that a wrong sheet name fails here and not as an error from Open().
    QVERIFY(connection.SheetNames().contains(sheet));
    SheetTable t(&connection);
    t.Open(sheet);
    QCOMPARE(renderTable(t), table);
}

void TestXlsReader::sampleKeys()
{
    // The two payroll sheets share the key column: every key of one is found in the other
    // or reported missing, the cursor staying put.
    WorkbookConnection connection;
    connection.Connect(data("sample.xls"));
    QCOMPARE(connection.SheetNames(), QStringList({"其他工资$", "工资$"}));
    SheetTable first(&connection), second(&connection);
    first.Open("工资$");
    second.Open("其他工资$");
    QStringList found;
    for (first.First(); !first.AtEnd(); first.Next()) {
        const QString key = first.TextOf(first.CurrentRecord(), first.RequireField("姓名"));
        found << key + "=" +
                     (second.LocateKey("姓名", key)
                          ? second.TextOf(second.CurrentRecord(), second.RequireField("补贴"))
                          : "-");
    }
    QCOMPARE(found, QStringList({"张三=200", "李四=300", "王五=-"}));
}

void TestXlsReader::corpus_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("refusal"); // part of the message, empty when the file reads
    // A file not listed here gets an empty text from value(), which means that it has to open.
    const QHash<QString, QString> refusals = {
        {"poi__password.xls", "已加密"},
        {"poi__xor-encryption-abc.xls", "已加密"},
        {"calamine__too_small.xls", "不是 Excel 工作簿"},
        {"edr__as3xls_BIFF2.xls", "旧格式"},
        {"poi__testEXCEL_4.xls", "旧格式"},
    };
    int count = 0;
    for (const char* folder : {"xls", "xls-generated"}) {
        QDir dir(QStringLiteral(QINGHE_SHARED_CORPUS) + "/" + folder);
        for (const QString& name : dir.entryList({"*.xls"}, QDir::Files, QDir::Name)) {
            QTest::newRow(qPrintable(name)) << dir.filePath(name) << refusals.value(name);
            ++count;
        }
    }
    // A test without data rows would fail or run without data, so it is skipped when the corpus is
    // not there.
    if (count == 0)
        QSKIP("shared corpus not present");
}

void TestXlsReader::corpus()
{
    QFETCH(QString, path);
    QFETCH(QString, refusal);
    try {
        WorkbookConnection connection;
        connection.Connect(path);
        for (const QString& name : connection.SheetNames()) {
            SheetTable t(&connection);
            t.Open(name);
            QVERIFY(t.FieldCount() >= 0);
        }
        QVERIFY2(refusal.isEmpty(), "expected a refusal");
    } catch (const EngineError& e) {
        QVERIFY2(!refusal.isEmpty(), qPrintable(e.message()));
        QVERIFY2(e.message().contains(refusal) &&
                     e.message().contains(QDir::toNativeSeparators(path)),
                 qPrintable(e.message()));
    }
}

void TestXlsReader::damagedNeverCrash()
{
    // Flipped bytes and every kind of truncation: an error or a result, never a crash or a
    // hang (sanitizers and the fuzz target go further).
    QFile f(data("sample.xls"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray original = f.readAll();
    // A fixed seed gives the same damage on each run, so a failing round can be repeated.
    quint32 seed = 12345;
    auto random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after a few steps, so they are shifted out.
        return seed >> 8;
    };
    int errors = 0, reads = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = original;
        // Rounds 9, 19 and so on, 300 of the 3,000, cut the file to a random length that is at
        // least one byte short. The others overwrite one to four bytes, depending on the round.
        if (round % 10 == 9) {
            bytes.truncate(qsizetype(random() % quint32(bytes.size())));
        } else {
            for (int k = 0; k < 1 + round % 4; ++k)
                bytes[qsizetype(random() % quint32(bytes.size()))] = char(random());
        }
        try {
            auto book = openXlsWorkbook(bytes, "damaged.xls");
            const auto names = book->worksheetNames();
            for (int i = 0; i < int(names.size()); ++i) {
                // The raw cells are also made into a table, so values that damage has bent out of
                // shape reach that code as well.
                SheetTable t;
                t.OpenRaw(names[size_t(i)], book->readSheet(i));
            }
            // Counted when the whole workbook has been read. One sheet that fails makes the round
            // an error.
            ++reads;
        } catch (const EngineError& e) {
            // Another type of exception is not caught here and fails the test.
            QVERIFY(e.message().contains("damaged.xls"));
            ++errors;
        }
    }
    // Both outcomes must occur. Without errors the damage would be testing nothing, and without
    // reads the reader would be refusing whatever has been touched.
    QVERIFY(errors > 0);
    QVERIFY(reads > 0);
}

void TestXlsReader::crashFixtures_data()
{
    // Inputs that once crashed or hung the reader (found by fuzzing), with what they give now:
    // "reads", or a part of the error message.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("outcome");
    // The outcome has to appear somewhere in the collected results. One with a sheet name ties it
    // to that sheet and leaves the others free to fail.
    const QList<std::pair<QString, QString>> known = {
        // A date-formatted number of -3E229 (sheet Implied): it stays a number, not a date out
        // of range. Another sheet's offset points into nowhere.
        {"crash-date-serial-overflow.xls", "Implied$: reads"},
        // A sheet offset beyond the end of the stream (it once read past a table's end).
        {"crash-sheet-offset-past-end.xls", "数据位置超出了工作簿数据流"},
        // A cell in column 10,752 (it once made a table too wide to read in time).
        {"crash-column-far-out.xls", "超出了 .xls 工作表的 256 列"},
    };
    QStringList listed;
    for (const auto& [file, outcome] : known) {
        QTest::newRow(qPrintable(file)) << file << outcome;
        listed << file;
    }
    // A fixture added without its expected outcome fails here.
    for (const QString& f : QDir(QStringLiteral(QINGHE_TEST_DATA)).entryList({"crash-*.xls"}))
        if (!listed.contains(f))
            QTest::newRow(qPrintable(f)) << f << "(outcome not listed in the test)";
}

void TestXlsReader::crashFixtures()
{
    QFETCH(QString, file);
    QFETCH(QString, outcome);
    QStringList results;
    try {
        WorkbookConnection connection;
        connection.Connect(data(file));
        for (const QString& name : connection.SheetNames()) {
            try {
                SheetTable t(&connection);
                t.Open(name);
                for (t.First(); !t.AtEnd(); t.Next())
                    for (int f = 0; f < t.FieldCount(); ++f)
                        (void)t.TextOf(t.CurrentRecord(), f);
                results << name + ": reads";
            } catch (const EngineError& e) {
                results << name + ": " + e.message();
            }
        }
    } catch (const EngineError& e) {
        results << e.message();
    }
    const QString result = results.join('\n');
    QVERIFY2(result.contains(outcome), qPrintable(result));
}

void TestXlsReader::cellBudget()
{
    // Two sheets of 300 cells: the budget holds for the workbook, each sheet counted once.
    QByteArray cells;
    // 30 rows of 10 cells, 300 in a sheet and 600 in the workbook.
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 10; ++c)
            cells += number(quint16(r), quint16(c), r * 10 + c);
    QTemporaryDir dir;
    const QString path = writeTemp(
        dir, "两表.xls", compoundFile(workbook({}, {sheet8("甲", cells), sheet8("乙", cells)})));
    // One cell too few for both sheets.
    SetWorkbookCellBudget(599);
    // The budget is a setting of the whole process and the checks below can leave the function
    // early, so the guard puts it back to 0 on every way out.
    const auto restore = qScopeGuard([] { SetWorkbookCellBudget(0); });
    const auto book = openWorkbookFile(path);
    QCOMPARE(book->readSheet(0).cells.size(), size_t(300));
    // Reading the sheet again must not count it again: 300 + 300 would be over 599 and throw.
    QCOMPARE(book->readSheet(0).cells.size(), size_t(300));
    try {
        book->readSheet(1);
        QFAIL("no error");
    } catch (const EngineError& e) {
        // Here 300 + 300 = 600 is over 599. The kind of error and the name of the sheet that went
        // over are both part of what is promised.
        QCOMPARE(e.kind(), ErrorKind::TooLarge);
        QVERIFY2(e.message().contains("乙"), qPrintable(e.message()));
    }
    // The new budget applies to a workbook that is already open, and a total of exactly 600 is
    // allowed. The read that failed must have left nothing on the count, or this one would fail
    // too.
    SetWorkbookCellBudget(600);
    QCOMPARE(book->readSheet(1).cells.size(), size_t(300));
}

void TestXlsReader::textsCountAgainstTheBudget_data()
{
    // A shared string of `shared` characters and a sheet of `numbers` number cells and, when
    // `own` is not 0, a text of its own of that many characters; costs as the budget counts
    // them: 48 bytes a cell, 6 a character.
    QTest::addColumn<int>("shared");
    QTest::addColumn<int>("numbers");
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("budget");      // in cells of 48 bytes
    QTest::addColumn<QString>("outcome"); // part of the refusal, or "" when the sheet reads

    QTest::newRow("shared strings beyond the budget alone")
        << 10000 << 10 << 0 << 1000 << "的共享文字太多";
    QTest::newRow("shared strings and cells beyond it together")
        << 10000 << 100 << 0 << 1300 << "的单元格太多：读到工作表“甲”时";
    QTest::newRow("shared strings and cells just within it") << 10000 << 50 << 0 << 1300 << "";
    QTest::newRow("a text of the sheet's own beyond it")
        << 1 << 0 << 10000 << 1250 << "的文字太多：读到工作表“甲”时";
    QTest::newRow("a text of the sheet's own just within it") << 1 << 0 << 10000 << 1252 << "";
}

void TestXlsReader::textsCountAgainstTheBudget()
{
    QFETCH(int, shared);
    QFETCH(int, numbers);
    QFETCH(int, own);
    QFETCH(int, budget);
    QFETCH(QString, outcome);
    QByteArray cells;
    for (int n = 0; n < numbers; ++n)
        cells += number(quint16(n / 10), quint16(n % 10), n);
    if (own > 0) // LABEL: a text in the cell itself
        cells += rec(0x0204, u16(0) + u16(0) + u16(0) + xstr(QString(own, QChar('x'))));
    QTemporaryDir dir;
    const QString path = writeTemp(
        dir, "文字.xls",
        compoundFile(workbook(sst({QString(shared, QChar('y'))}), {sheet8("甲", cells)})));
    SetWorkbookCellBudget(budget);
    const auto restore = qScopeGuard([] { SetWorkbookCellBudget(0); });
    try {
        const auto book = openWorkbookFile(path);
        QCOMPARE(book->readSheet(0).cells.size(), size_t(numbers + (own > 0 ? 1 : 0)));
        QVERIFY2(outcome.isEmpty(), "no refusal");
    } catch (const EngineError& e) {
        QCOMPARE(e.kind(), ErrorKind::TooLarge);
        QVERIFY2(!outcome.isEmpty() && e.message().contains(outcome), qPrintable(e.message()));
    }
}

void TestXlsReader::budgetHoldsForSheetsReadAtOnce_data()
{
    QTest::addColumn<int>("cells"); // in each of the two sheets
    QTest::addColumn<int>("budget");
    QTest::addColumn<int>("refused");

    QTest::newRow("small sheets, one cell too many") << 300 << 599 << 1;
    QTest::newRow("small sheets that fit") << 300 << 600 << 0;
    // Large enough for each read to ask for room several times.
    QTest::newRow("large sheets, one cell too many") << 60000 << 119999 << 1;
    QTest::newRow("large sheets that fit") << 60000 << 120000 << 0;
}

void TestXlsReader::budgetHoldsForSheetsReadAtOnce()
{
    // Two sheets read on two threads at once are held to the budget as if read in turn:
    // together beyond it, one of them (either) is refused with the message a read in turn
    // gives, and the other reads whole; within it, both read.
    QFETCH(int, cells);
    QFETCH(int, budget);
    QFETCH(int, refused);
    QByteArray body;
    for (int n = 0; n < cells; ++n)
        body += rk(quint16(n / 20), quint16(n % 20), quint32(n) << 2 | 2);
    QTemporaryDir dir;
    const QString path = writeTemp(
        dir, "两表.xls", compoundFile(workbook({}, {sheet8("甲", body), sheet8("乙", body)})));
    SetWorkbookCellBudget(budget);
    const auto restore = qScopeGuard([] { SetWorkbookCellBudget(0); });
    for (int round = 0; round < 20; ++round) {
        const auto book = openWorkbookFile(path);
        QVERIFY(book->readsSheetsAtOnce());
        QString messages[2];
        size_t read[2] = {0, 0};
        auto readOne = [&](int index) {
            try {
                read[index] = book->readSheet(index).cells.size();
            } catch (const EngineError& e) {
                messages[index] = e.message();
            }
        };
        std::thread second(readOne, 1);
        readOne(0);
        second.join();
        int refusals = 0;
        for (int index : {0, 1}) {
            if (messages[index].isEmpty()) {
                QCOMPARE(read[index], size_t(cells));
                continue;
            }
            ++refusals;
            const QString expected =
                QStringLiteral(
                    "文件“%1”的单元格太多：读到工作表“%2”时，整个工作簿已超过 %3 个单元格")
                    .arg(QDir::toNativeSeparators(path), index == 0 ? "甲" : "乙")
                    .arg(budget);
            QVERIFY2(messages[index].startsWith(expected), qPrintable(messages[index]));
        }
        QCOMPARE(refusals, refused);
    }
}

QTEST_GUILESS_MAIN(TestXlsReader)
#include "tst_xlsreader.moc"
