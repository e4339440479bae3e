// The sheet table over cells: field names, kinds, text forms, cursor and the key search.
#include "testsupport.h"

#include "source/EngineError.h"
#include "source/SheetTable.h"
#include "source/TextForm.h"
#include "source/WorkbookConnection.h"

#include <QRandomGenerator>
#include <QtTest>
#include <bit>
#include <cmath>
#include <limits>

class TestSheetTable : public QObject
{
    Q_OBJECT

private slots:
    void numberText_data();
    void numberText();
    void dateTimeText_data();
    void dateTimeText();
    void fieldNames_data();
    void fieldNames();
    void headerOnlySheet();
    void emptySheet();
    void kinds_data();
    void kinds();
    void durationShapesOfSparseColumn();
    void rectangleSkipsLeadingBlankRowsAndColumns();
    void blankRowInsideIsARecord();
    void cursor();
    void fieldLookupIgnoresCase();
    void missingFieldErrors();
    void indexOutOfRange();
    void locateKey_data();
    void locateKey();
    void locateWithOptions_data();
    void locateWithOptions();
    void normalizeKey();
    void searchAgreesWithTheRule();
    void indexSortedOnThreadsSearchesAlike();
    void locateFailureKeepsCursor();
    void locateDoesNotChangeVisitOrder();
    void sparseFarCells();
    void cellsOutOfOrderLaterWins_data();
    void cellsOutOfOrderLaterWins();
    void valuesReadBackAsDelivered_data();
    void valuesReadBackAsDelivered();
    void rowsAboveKeepTheirKinds();
    void failedConnectionStaysClosed();
    void sheetNamesSorted();
};

// The rows pin a form of at most 15 significant digits. It is fixed from 0.00001 up to 15 integer
// digits and scientific outside that range, with trailing zeros dropped and no plus sign or
// padding in the exponent.
void TestSheetTable::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addRow("integer") << 3.0 << "3";
    QTest::addRow("trailing zero dropped") << 2.50 << "2.5";
    QTest::addRow("zero") << 0.0 << "0";
    QTest::addRow("negative") << -12.75 << "-12.75";
    QTest::addRow("small fixed") << 0.00001 << "0.00001";
    QTest::addRow("below 1e-5 is scientific") << 0.000001 << "1E-6";
    QTest::addRow("1e20") << 1e20 << "1E20";
    QTest::addRow("15 integer digits fixed") << 123456789012345.0 << "123456789012345";
    // Sixteen integer digits are one too many: 1234567890123456 is cut to 15 significant digits,
    // the final 56 rounding to 6, and so reads 1.23456789012346E15.
    QTest::addRow("16 integer digits scientific") << 1234567890123456.0 << "1.23456789012346E15";
    QTest::addRow("18 digits rounded") << 123456789012345678.0 << "1.23456789012346E17";
    // The choice between fixed and scientific has to follow the rounding. Before it this value has
    // 15 integer digits; at 15 significant digits it becomes 1000000000000000, which has 16 and so
    // reads 1E15.
    QTest::addRow("rounding carries into exponent") << 999999999999999.9 << "1E15";
    // As doubles the sum is 0.30000000000000004; the stray 4 lies past the 15th significant digit,
    // and the zeros left behind are dropped.
    QTest::addRow("binary fraction noise hidden") << 0.1 + 0.2 << "0.3";
    QTest::addRow("15 significant decimals") << 1.0 / 3.0 << "0.333333333333333";
    QTest::addRow("negative scientific") << -2.5e-7 << "-2.5E-7";
}

void TestSheetTable::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    // The leading :: is needed: inside the class the plain name means the test slot, which hides
    // the free function and takes no argument.
    QCOMPARE(::numberText(value), text);
    TextFormRoom room;
    QCOMPARE(textForm(ValueKind::Number, value, room), text);
}

// A serial counts days, with 1 as 1900/1/1, and its fraction is the time of day. A zero time is
// left out, and so is the date when the serial is a bare fraction. Months, days and hours are not
// padded, while minutes and seconds have two digits.
void TestSheetTable::dateTimeText_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<QString>("text");
    QTest::addRow("date only") << 45000.0 << "2023/3/15";
    QTest::addRow("date and time") << 45000.5 << "2023/3/15 12:00:00";
    QTest::addRow("single-digit hour") << 45000.0 + 8.5 / 24 << "2023/3/15 8:30:00";
    QTest::addRow("time of day alone") << 8.5 / 24 << "8:30:00";
    QTest::addRow("first day") << 1.0 << "1900/1/1";
    QTest::addRow("before phantom leap day") << 59.0 << "1900/2/28";
    // Serial 60 stands for a day the real calendar lacks, as 1900 was no leap year. It must still
    // take up a number: 59 is 2/28 and 61 is 3/1, and dropping it would shift the later dates by a
    // day.
    QTest::addRow("phantom leap day") << 60.0 << "1900/2/29";
    QTest::addRow("after phantom leap day") << 61.0 << "1900/3/1";
    // 0.99999999 of a day is 86399.999 seconds, which rounds to 86400. That is midnight of the
    // next day, so the carry must reach the date, and the time, now zero, disappears.
    QTest::addRow("rounds to the second") << 45000.0 + 0.99999999 << "2023/3/16";
    QTest::addRow("before the first day") << -1.0 << "1899/12/30";
    // The calendar does not stop at 9999/12/31, which is serial 2958465; one day more gives year
    // 10000, and .75 of a day is 18:00.
    QTest::addRow("five-digit year with time") << 2958466.75 << "10000/1/1 18:00:00";
    // A serial too large for a date gives an error text and does not throw.
    QTest::addRow("beyond any calendar") << 2e9 << "#NUM!";
}

void TestSheetTable::dateTimeText()
{
    QFETCH(double, serial);
    QFETCH(QString, text);
    QCOMPARE(::dateTimeText(serial), text);
    TextFormRoom room;
    // The kind travels beside the bare double and decides how it is read: 45000 is "2023/3/15" as
    // DateTime but would be "45000" as Number.
    QCOMPARE(textForm(ValueKind::DateTime, serial, room), text);
}

// A header cell without text is named F plus its position counted from 1. A name already taken
// gets a number appended, and names that differ in case alone count as the same.
void TestSheetTable::fieldNames_data()
{
    QTest::addColumn<QList<CellValue>>("header");
    QTest::addColumn<QStringList>("names");
    // Index 14 is the 15th column, hence F15. The number comes from the column's position, not
    // from a count of blank headers.
    QList<CellValue> fifteenth;
    for (int i = 0; i < 16; ++i)
        fifteenth << (i == 14 ? X : T(QStringLiteral("C%1").arg(i + 1)));
    QStringList fifteenthNames;
    for (int i = 0; i < 16; ++i)
        fifteenthNames << (i == 14 ? QStringLiteral("F15") : QStringLiteral("C%1").arg(i + 1));
    QTest::addRow("blank 15th header") << fifteenth << fifteenthNames;
    QTest::addRow("empty text header is blank")
        << QList<CellValue>{T("姓名"), T(""), T("工资")} << QStringList{"姓名", "F2", "工资"};
    QTest::addRow("repeated header numbered") << QList<CellValue>{T("金额"), T("金额"), T("金额")}
                                              << QStringList{"金额", "金额1", "金额2"};
    // Names made by numbering count as taken too. "name" clashes with "Name" and becomes "name1";
    // "NAME1" then clashes with that and gets its own 1, giving "NAME11".
    QTest::addRow("repeat ignores case") << QList<CellValue>{T("Name"), T("name"), T("NAME1")}
                                         << QStringList{"Name", "name1", "NAME11"};
    QTest::addRow("typed headers by text form")
        << QList<CellValue>{N(2024), D(45000), B(true), E("#N/A")}
        << QStringList{"2024", "2023/3/15", "True", "#N/A"};
}

void TestSheetTable::fieldNames()
{
    QFETCH(QList<CellValue>, header);
    QFETCH(QStringList, names);
    SheetTable table;
    table.OpenRaw("S$", rawSheet({header, {T("x")}}));
    QStringList got;
    for (int f = 0; f < table.FieldCount(); ++f)
        got << table.FieldName(f);
    // Comparing whole lists also catches a missing or surplus field, which a check name by name
    // could pass over.
    QCOMPARE(got, names);
}

void TestSheetTable::headerOnlySheet()
{
    SheetTable table;
    table.OpenRaw("S$", rawSheet({{T("姓名"), T("工资"), T("部门")}}));
    QCOMPARE(table.FieldCount(), 3);
    QCOMPARE(table.RecordCount(), 0);
    QVERIFY(table.AtEnd());
    QCOMPARE(table.TextOf(table.CurrentRecord(), table.RequireField("工资")), QString());
    QVERIFY(!table.LocateKey("姓名", "张三"));
}

void TestSheetTable::emptySheet()
{
    SheetTable table;
    table.OpenRaw("S$", RawSheet{});
    // A sheet without cells still counts as open. That sets it apart from a table never opened,
    // whose reads throw.
    QVERIFY(table.IsOpen());
    QCOMPARE(table.FieldCount(), 0);
    QCOMPARE(table.RecordCount(), 0);
    QVERIFY(table.AtEnd());
}

void TestSheetTable::kinds_data()
{
    QTest::addColumn<QList<CellValue>>("values");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("texts");
    QTest::addRow("all numbers") << QList<CellValue>{N(1), X, N(2.5)} << int(FieldKind::Number)
                                 << QStringList{"1", "", "2.5"};
    QTest::addRow("all dates") << QList<CellValue>{D(45000), D(45001.25)}
                               << int(FieldKind::DateTime)
                               << QStringList{"2023/3/15", "2023/3/16 6:00:00"};
    QTest::addRow("all booleans") << QList<CellValue>{B(true), B(false)} << int(FieldKind::Boolean)
                                  << QStringList{"True", "False"};
    QTest::addRow("one text makes text, late in the column")
        << QList<CellValue>{N(1), N(2), N(3), T("无")} << int(FieldKind::Text)
        << QStringList{"1", "2", "3", "无"};
    QTest::addRow("error makes text") << QList<CellValue>{N(1), E("#DIV/0!")}
                                      << int(FieldKind::Text) << QStringList{"1", "#DIV/0!"};
    QTest::addRow("empty column is text")
        << QList<CellValue>{X, X} << int(FieldKind::Text) << QStringList{"", ""};
    QTest::addRow("leading zeros stay")
        << QList<CellValue>{T("007"), T("110101199003071234")} << int(FieldKind::Text)
        << QStringList{"007", "110101199003071234"};
    // Lengths of time show in their own formats, also where the formats of a column differ
    // and where a text makes the column text.
    const double minutes65 = 65.0 / 1440, hours36 = 1.5208333333333333;
    QTest::addRow("durations of one format")
        << QList<CellValue>{Dur(minutes65, "[mm]:ss"), X, Dur(hours36, "[mm]:ss")}
        << int(FieldKind::DateTime) << QStringList{"65:00", "", "2190:00"};
    QTest::addRow("durations of several formats")
        << QList<CellValue>{Dur(hours36, "[h]:mm"), Dur(hours36, "[h]:mm:ss"),
                            Dur(minutes65, "[mm]:ss"), Dur(hours36)}
        << int(FieldKind::DateTime) << QStringList{"36:30", "36:30:00", "65:00", "36:30"};
    QTest::addRow("durations under a text")
        << QList<CellValue>{Dur(minutes65, "[mm]:ss"), T("无"), Dur(hours36, "[h]:mm:ss")}
        << int(FieldKind::Text) << QStringList{"65:00", "无", "36:30:00"};
}

void TestSheetTable::kinds()
{
    QFETCH(QList<CellValue>, values);
    QFETCH(int, kind);
    QFETCH(QStringList, texts);
    QList<QList<CellValue>> rows{{T("K"), T("V")}};
    for (int i = 0; i < values.size(); ++i)
        rows << QList<CellValue>{T(QString::number(i)), values[i]};
    SheetTable table;
    table.OpenRaw("S$", rawSheet(rows));
    QCOMPARE(int(table.KindOf(1)), kind);
    QStringList got;
    for (table.First(); !table.AtEnd(); table.Next()) {
        got << table.TextOf(table.CurrentRecord(), 1);
        // In a text column every value is a text (nothing turns absent but blank cells).
        if (kind == int(FieldKind::Text) && !table.ValueOf(table.CurrentRecord(), 1).isAbsent())
            QCOMPARE(table.ValueOf(table.CurrentRecord(), 1).kind, ValueKind::Text);
    }
    QCOMPARE(got, texts);
}

// A column of few cells far apart, delivered out of order, keeps each length's format.
void TestSheetTable::durationShapesOfSparseColumn()
{
    RawSheet sheet;
    sheet.cells.push_back({0, 0, T("时长")});
    sheet.cells.push_back({900, 0, Dur(1.5, "[h]:mm:ss")});
    sheet.cells.push_back({20, 0, Dur(65.0 / 1440, "[mm]:ss")});
    sheet.cells.push_back({500, 0, Dur(1.5, "[h]")});
    sheet.cells.push_back({20, 0, Dur(66.0 / 1440, "[m]:ss")}); // replaces the one before
    SheetTable table;
    table.OpenRaw("S$", std::move(sheet));
    QCOMPARE(table.TextOf(19, 0), QStringLiteral("66:00"));
    QCOMPARE(table.TextOf(499, 0), QStringLiteral("36"));
    QCOMPARE(table.TextOf(899, 0), QStringLiteral("36:00:00"));
    QCOMPARE(table.ViewOf(899, 0).shape, ElapsedShapeOf(QStringLiteral("[h]:mm:ss")));
    QCOMPARE(table.ValueOf(19, 0), Dur(66.0 / 1440, "[m]:ss"));
}

void TestSheetTable::rectangleSkipsLeadingBlankRowsAndColumns()
{
    SheetTable table;
    table.OpenRaw("S$", rawSheet({{}, {X, X, T("姓名"), T("工资")}, {X, X, T("张三"), N(5)}}));
    QCOMPARE(table.FieldCount(), 2);
    QCOMPARE(table.FieldName(0), QString("姓名"));
    QCOMPARE(table.RecordCount(), 1);
    QCOMPARE(table.TextOf(table.CurrentRecord(), table.RequireField("工资")), QString("5"));
}

void TestSheetTable::blankRowInsideIsARecord()
{
    SheetTable table;
    table.OpenRaw("S$", rawSheet({{T("姓名")}, {T("甲")}, {}, {T("乙")}}));
    QCOMPARE(table.RecordCount(), 3);
    table.Next();
    QVERIFY(table.ValueOf(table.CurrentRecord(), 0).isAbsent());
    QCOMPARE(table.TextOf(table.CurrentRecord(), 0), QString());
}

void TestSheetTable::cursor()
{
    SheetTable table;
    table.OpenRaw("S$", rawSheet({{T("姓名")}, {T("甲")}, {T("乙")}}));
    QCOMPARE(table.TextOf(table.CurrentRecord(), 0), QString("甲"));
    table.Next();
    QCOMPARE(table.TextOf(table.CurrentRecord(), 0), QString("乙"));
    table.Next();
    QVERIFY(table.AtEnd());
    table.Next();
    QVERIFY(table.AtEnd());
    table.First();
    QCOMPARE(table.TextOf(table.CurrentRecord(), 0), QString("甲"));
}

void TestSheetTable::fieldLookupIgnoresCase()
{
    SheetTable table;
    table.OpenRaw("S$", rawSheet({{T("Name"), T("工资")}, {T("Ann"), N(3)}}));
    QCOMPARE(table.TextOf(table.CurrentRecord(), table.RequireField("name")), QString("Ann"));
    QCOMPARE(table.TextOf(table.CurrentRecord(), table.RequireField("NAME")), QString("Ann"));
    QVERIFY(table.LocateKey("nAmE", "An"));
}

void TestSheetTable::missingFieldErrors()
{
    SheetTable table;
    table.OpenRaw("S$", rawSheet({{T("Name")}, {T("Ann")}}));
    try {
        table.TextOf(table.CurrentRecord(), table.RequireField("姓名"));
        QFAIL("no error for a missing field");
    } catch (const EngineError& e) {
        QCOMPARE(e.kind(), ErrorKind::FieldMissing);
        QCOMPARE(e.message(), QString("Field '姓名' not found"));
    }
    try {
        table.LocateKey("", "x");
        QFAIL("no error for an empty field name");
    } catch (const EngineError& e) {
        QCOMPARE(e.message(), QString("Field '' not found"));
    }
}

void TestSheetTable::indexOutOfRange()
{
    SheetTable table;
    table.OpenRaw("S$", rawSheet({{T("A"), T("B")}, {T("1"), T("2")}}));
    QVERIFY_THROWS_EXCEPTION(EngineError, table.TextOf(table.CurrentRecord(), 2));
    QVERIFY_THROWS_EXCEPTION(EngineError, table.ValueOf(table.CurrentRecord(), -1));
    QVERIFY_THROWS_EXCEPTION(EngineError, table.FieldName(5));
    QVERIFY_THROWS_EXCEPTION(EngineError, table.LongestText(2));
    // A table not open fails the same way, whichever way a value is read.
    const SheetTable closed;
    QVERIFY_THROWS_EXCEPTION(EngineError, closed.ValueOf(0, 0));
    QVERIFY_THROWS_EXCEPTION(EngineError, closed.TextOf(0, 0));
    QVERIFY_THROWS_EXCEPTION(EngineError, closed.StoredText(0, 0));
    QVERIFY_THROWS_EXCEPTION(EngineError, closed.ValueAbove(0, 0));
    QVERIFY_THROWS_EXCEPTION(EngineError, closed.LongestText(0));
}

// In a text field an equal value wins; failing that, the smallest value in code-point order that
// begins with the key, and among equal values the earliest record. Number fields compare by value,
// without prefixes. Date and truth value fields are found by their text form.
void TestSheetTable::locateKey_data()
{
    QTest::addColumn<QList<CellValue>>("keys");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("found"); // record, -1 for none
    QTest::addRow("exact beats earlier longer")
        << QList<CellValue>{T("张三丰"), T("李四"), T("张三")} << "张三" << 2;
    // 三 (U+4E09) sorts before 二 (U+4E8C): code-point order, not pinyin.
    QTest::addRow("prefix takes first in ascending order")
        << QList<CellValue>{T("张三丰"), T("张二"), T("李四"), T("张三")} << "张" << 3;
    QTest::addRow("AB matches ABC") << QList<CellValue>{T("ABC"), T("X")} << "AB" << 0;
    // A value that is itself a prefix of the key is no match: "AB" sorts below "ABC", so nothing
    // is left to consider.
    QTest::addRow("ABC does not match AB") << QList<CellValue>{T("AB")} << "ABC" << -1;
    QTest::addRow("equal values: earlier record wins")
        << QList<CellValue>{T("乙"), T("甲"), T("甲")} << "甲" << 1;
    QTest::addRow("letter case counts") << QList<CellValue>{T("abc")} << "ABC" << -1;
    // Any text begins with the empty text, so an empty key has to match by equality alone. Blank
    // cells are no texts and are passed over, whereas the empty text in the next row is found.
    QTest::addRow("empty key, blank cells") << QList<CellValue>{X, X} << "" << -1;
    QTest::addRow("empty key finds empty text") << QList<CellValue>{T("甲"), T(""), X} << "" << 1;
    // The key is read as a number, so "3" and "3.0" find the same value; of the two equal records,
    // 1 and 2, the earlier is taken.
    QTest::addRow("number field by value") << QList<CellValue>{N(10), N(3), N(3.0)} << "3" << 1;
    QTest::addRow("number field: key 3.0") << QList<CellValue>{N(10), N(3)} << "3.0" << 1;
    QTest::addRow("number field: no prefix match") << QList<CellValue>{N(30)} << "3" << -1;
    QTest::addRow("number field: non-number key") << QList<CellValue>{N(30)} << "张" << -1;
    QTest::addRow("date field by text form")
        << QList<CellValue>{D(45001), D(45000)} << "2023/3/15" << 1;
    QTest::addRow("truth value field") << QList<CellValue>{B(false), B(true)} << "True" << 1;
    // The first text holds a character beyond the BMP. UTF-16 stores it as a surrogate pair, whose
    // units are below the full-width letter of the second text, though its code point is above.
    // Comparing QChars would pick record 0; code points pick record 1.
    QTest::addRow("code point order beyond the BMP")
        << QList<CellValue>{T(QString::fromUtf8("A\xF0\xA0\x80\x80")),
                            T(QString::fromUtf8("A\xEF\xBC\xA1"))}
        << "A" << 1;
}

void TestSheetTable::locateKey()
{
    QFETCH(QList<CellValue>, keys);
    QFETCH(QString, key);
    QFETCH(int, found);
    // The second field numbers the rows and keeps records with blank keys inside the table.
    QList<QList<CellValue>> rows{{T("姓名"), T("序")}};
    for (int i = 0; i < keys.size(); ++i)
        rows << QList<CellValue>{keys[i], N(i)};
    SheetTable table;
    table.OpenRaw("S$", rawSheet(rows));
    // LocateKey returns whether it found something and moves the cursor there, so the record is
    // checked only after a hit.
    QCOMPARE(table.LocateKey("姓名", key), found >= 0);
    if (found >= 0)
        QCOMPARE(table.CurrentRecord(), found);
}

// The four flags say whether the stored value is found by a plain search, with exact, with
// normalizing, and with both.
void TestSheetTable::locateWithOptions_data()
{
    QTest::addColumn<CellValue>("stored");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("plain");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("normalized");
    QTest::addColumn<bool>("exactNormalized");
    QTest::addRow("equal") << T("张三") << "张三" << true << true << true << true;
    QTest::addRow("prefix") << T("张三") << "张" << true << false << true << false;
    // The key is longer than the value by one blank, so the value does not begin with it.
    // Normalizing trims the key and makes the two equal.
    QTest::addRow("trailing blank in key")
        << T("孙八") << "孙八 " << false << false << true << true;
    // The other way round the plain search does match, since the stored text begins with the key;
    // only equality is spoilt by the blank.
    QTest::addRow("trailing blank in value")
        << T("孙八 ") << "孙八" << true << false << true << true;
    QTest::addRow("ideographic space")
        << T("\u3000王五") << "王五" << false << false << true << true;
    QTest::addRow("no-break and zero-width")
        << T("王五\u00A0\u200B") << "王五" << true << false << true << true;
    QTest::addRow("full-width digits") << T("００１") << "001" << false << false << true << true;
    QTest::addRow("full-width letters") << T("ＡＢＣ") << "AB" << false << false << true << false;
    // Normalizing takes blanks off the ends and leaves inner ones, so these remain different
    // names.
    QTest::addRow("inner blank kept") << T("王 五") << "王五" << false << false << false << false;
    // In a number field "001" is read as 1 and equals the value even with exact. In the last row
    // the stored 001 is text, and there "1" neither equals it nor begins it.
    QTest::addRow("number field, text key 001") << N(1) << "001" << true << true << true << true;
    // Full-width digits do not count as a number until normalizing has turned them into plain
    // ones.
    QTest::addRow("number field, full-width key")
        << N(12) << "１２" << false << false << true << true;
    QTest::addRow("text 001 vs key 1") << T("001") << "1" << false << false << false << false;
}

void TestSheetTable::locateWithOptions()
{
    QFETCH(CellValue, stored);
    QFETCH(QString, key);
    QFETCH(bool, plain);
    QFETCH(bool, exact);
    QFETCH(bool, normalized);
    QFETCH(bool, exactNormalized);
    // An unrelated record first, so "found" also means "found the right one".
    SheetTable table;
    // The other record must be of the same kind. A text beside N(1) would make the whole column
    // text, and the key "001" would then be compared with "1" and missed.
    const CellValue other = stored.kind == ValueKind::Number ? N(999) : T("其他");
    table.OpenRaw("S$", rawSheet({{T("姓名")}, {other}, {stored}}));
    const bool expected[] = {plain, exact, normalized, exactNormalized};
    for (int mode = 0; mode < 4; ++mode) {
        // Mode 0 is plain, 1 exact, 2 normalized and 3 both, in the order of `expected`; the first
        // option is exact, the second normalizing.
        const MatchOptions options{mode == 1 || mode == 3, mode >= 2};
        const int record = table.FindKey("姓名", key, options);
        QVERIFY2((record == 1) == expected[mode], qPrintable(QString("mode %1").arg(mode)));
        // Needed besides the check above, which would let a wrong hit on record 0 pass wherever no
        // match is expected.
        QVERIFY(record == 1 || record == -1);
    }
}

void TestSheetTable::normalizeKey()
{
    // Blanks of several sorts go from both ends and full-width characters become their plain
    // forms; letter case stays.
    QCOMPARE(NormalizeKey("\t\u3000 Ｚ３！\u00A0"), QString("Z3!"));
    QCOMPARE(NormalizeKey(""), QString());
    QCOMPARE(NormalizeKey("\u3000"), QString());
}

// Random keys that share long beginnings, are prefixes of each other, repeat, and hold
// characters whose UTF-16 order is not their code-point order: the search finds what the rule
// says, read straight off the records: the earliest of the smallest texts not below the key,
// when it equals the key or (without exact) begins with it.
void TestSheetTable::searchAgreesWithTheRule()
{
    // The mix is chosen to collide: "张" begins "张三", "a" and "A" differ in case alone, and "Ａ" and
    // "😀" sort one way by UTF-16 unit and the other by code point.
    const QStringList pieces{"张", "张三", "a", "A", "é", "Ａ", "😀", "0", ""};
    // A fixed seed gives the same keys on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    const auto randomText = [&] {
        QString text;
        // Zero to six pieces are joined, and one piece is itself empty, so empty texts do turn up.
        for (int n = int(random.bounded(7)); n > 0; --n)
            text += pieces[int(random.bounded(pieces.size()))];
        return text;
    };
    // QString's own < goes by UTF-16 unit; lists of code points compare element by element in the
    // order the search must follow.
    const auto codePoints = [](const QString& text) { return text.toUcs4(); };
    for (int round = 0; round < 40; ++round) {
        QList<QList<CellValue>> rows{{T("姓名")}};
        QStringList texts;
        for (int r = 0; r < 60; ++r) {
            texts << randomText();
            // An empty text goes in as a blank cell, which no search may find, not even one for
            // the empty key.
            rows << QList<CellValue>{texts.last().isEmpty() ? CellValue() : T(texts.last())};
        }
        SheetTable table;
        table.OpenRaw("S$", rawSheet(rows));
        for (int k = 0; k < 30; ++k) {
            // The first ten keys are taken from the stored texts, so that hits are certain to be
            // tried; the others are random and may well miss.
            const QString key = k < 10 ? texts[int(random.bounded(texts.size()))] : randomText();
            for (const bool exact : {false, true}) {
                int expected = -1;
                for (int r = 0; r < texts.size(); ++r) {
                    // Row 0 is the header, so record r is rows[r + 1].
                    if (rows[r + 1].first().isAbsent() || codePoints(texts[r]) < codePoints(key))
                        continue;
                    // The strict comparison keeps the earliest record among equal texts.
                    if (expected < 0 || codePoints(texts[r]) < codePoints(texts[expected]))
                        expected = r;
                }
                if (expected >= 0) {
                    const QString& found = texts[expected];
                    const bool matches =
                        (key.isEmpty() || exact) ? found == key : found.startsWith(key);
                    if (!matches)
                        expected = -1;
                }
                QCOMPARE(table.FindKey("姓名", key, MatchOptions{exact, false}), expected);
            }
        }
    }
}

void TestSheetTable::indexSortedOnThreadsSearchesAlike()
{
    // Enough records for several stretches sorted apart and merged, with many equal texts and
    // texts that share their first units, so that the order among equals is what decides.
    const QStringList pieces{"张", "张三", "a", " ", "Ａ", "😀", "0"};
    QRandomGenerator random(11);
    const auto randomText = [&] {
        QString text;
        for (int n = 1 + int(random.bounded(4)); n > 0; --n)
            text += pieces[int(random.bounded(pieces.size()))];
        return text;
    };
    QList<QList<CellValue>> rows{{T("姓名")}};
    for (int r = 0; r < 40000; ++r)
        rows << QList<CellValue>{T(randomText())};
    SheetTable oneThread, fourThreads;
    oneThread.OpenRaw("S$", rawSheet(rows));
    fourThreads.OpenRaw("S$", rawSheet(rows));
    for (const bool normalize : {false, true}) {
        for (const bool exact : {false, true}) {
            const MatchOptions options{exact, normalize};
            fourThreads.PrepareKeySearch(0, options, 4);
            for (int k = 0; k < 300; ++k) {
                const QString key = randomText().left(1 + int(random.bounded(3)));
                QCOMPARE(fourThreads.FindKey(0, key, options), oneThread.FindKey(0, key, options));
            }
        }
    }
}

void TestSheetTable::locateFailureKeepsCursor()
{
    SheetTable table;
    table.OpenRaw("S$", rawSheet({{T("姓名"), T("工资")}, {T("甲"), N(1)}, {T("乙"), N(2)}}));
    table.Next();
    QVERIFY(!table.LocateKey("姓名", "丙"));
    QCOMPARE(table.TextOf(table.CurrentRecord(), table.RequireField("工资")), QString("2"));
    QVERIFY(table.LocateKey("姓名", "甲"));
    QCOMPARE(table.TextOf(table.CurrentRecord(), table.RequireField("工资")), QString("1"));
}

void TestSheetTable::locateDoesNotChangeVisitOrder()
{
    SheetTable table;
    table.OpenRaw("S$", rawSheet({{T("姓名")}, {T("丙")}, {T("甲")}, {T("乙")}}));
    QVERIFY(table.LocateKey("姓名", "甲"));
    QStringList order;
    for (table.First(); !table.AtEnd(); table.Next())
        order << table.TextOf(table.CurrentRecord(), 0);
    QCOMPARE(order, (QStringList{"丙", "甲", "乙"}));
}

void TestSheetTable::sparseFarCells()
{
    // Two cells 65,535 rows and 255 columns apart: the table spans the rectangle, but the
    // storage follows the cells.
    RawSheet sheet;
    sheet.cells.push_back({0, 0, T("姓名")});
    sheet.cells.push_back({0, 255, T("末列")});
    sheet.cells.push_back({65535, 255, N(7)});
    SheetTable table;
    table.OpenRaw("S$", sheet);
    QCOMPARE(table.FieldCount(), 256);
    QCOMPARE(table.RecordCount(), 65535);
    QCOMPARE(table.TextOf(65534, table.RequireField("末列")), QString("7"));
    QCOMPARE(table.TextOf(65534, 100), QString());
    QCOMPARE(table.FieldName(100), QString("F101"));
}

// The same few cells fill a column of 3 records completely and one of 1000 hardly at all, so both
// ways of storing a column meet the same input.
void TestSheetTable::cellsOutOfOrderLaterWins_data()
{
    QTest::addColumn<int>("records");
    QTest::addRow("dense column") << 3;
    QTest::addRow("sparse column") << 1000;
}

void TestSheetTable::cellsOutOfOrderLaterWins()
{
    // Cells come bottom-up, and one position twice: the later cell stands.
    QFETCH(int, records);
    RawSheet sheet;
    // Sheet row r is record r - 1, so this is the last record. `records` must be at least 3, or
    // this cell would share a position with one of those below.
    sheet.cells.push_back({quint32(records), 0, T("末")});
    sheet.cells.push_back({2, 0, T("旧")});
    sheet.cells.push_back({1, 0, T("甲")});
    sheet.cells.push_back({0, 0, T("姓名")});
    sheet.cells.push_back({2, 0, T("乙")});
    SheetTable table;
    table.OpenRaw("S$", std::move(sheet));
    QCOMPARE(table.RecordCount(), records);
    QCOMPARE(textForm(table.ValueOf(0, 0)), QString("甲"));
    QCOMPARE(textForm(table.ValueOf(1, 0)), QString("乙"));
    QCOMPARE(textForm(table.ValueOf(records - 1, 0)), QString("末"));
    QVERIFY(table.LocateKey("姓名", "乙"));
    QCOMPARE(table.CurrentRecord(), 1);
    // The replaced text must be gone from the search as well as from the cell.
    QVERIFY(!table.LocateKey("姓名", "旧"));
}

using DeliveredCells = QList<QPair<int, CellValue>>; // record, value, in delivery order
using ValuesByRecord = QMap<int, CellValue>;

void TestSheetTable::valuesReadBackAsDelivered_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<DeliveredCells>("cells");
    QTest::addColumn<int>("kind");
    QTest::addColumn<ValuesByRecord>("expected"); // by record; the rest absent
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::addRow("dense numbers")
        << 3 << DeliveredCells{{0, N(1)}, {1, N(-2.5)}, {2, N(0)}} << int(FieldKind::Number)
        << ValuesByRecord{{0, N(1)}, {1, N(-2.5)}, {2, N(0)}};
    QTest::addRow("dense numbers with gaps")
        << 5 << DeliveredCells{{0, N(1)}, {2, N(3)}, {4, N(1e300)}} << int(FieldKind::Number)
        << ValuesByRecord{{0, N(1)}, {2, N(3)}, {4, N(1e300)}};
    QTest::addRow("sparse numbers, out of order")
        << 1000 << DeliveredCells{{999, N(9)}, {10, N(1)}, {500, N(5)}} << int(FieldKind::Number)
        << ValuesByRecord{{10, N(1)}, {500, N(5)}, {999, N(9)}};
    QTest::addRow("dense texts with gaps")
        << 4 << DeliveredCells{{0, T("甲")}, {1, T("")}, {3, T("丙")}} << int(FieldKind::Text)
        << ValuesByRecord{{0, T("甲")}, {1, T("")}, {3, T("丙")}};
    QTest::addRow("sparse texts") << 1000 << DeliveredCells{{0, T("首")}, {999, T("末")}}
                                  << int(FieldKind::Text)
                                  << ValuesByRecord{{0, T("首")}, {999, T("末")}};
    QTest::addRow("dates") << 2 << DeliveredCells{{0, D(45000.5)}, {1, D(1)}}
                           << int(FieldKind::DateTime)
                           << ValuesByRecord{{0, D(45000.5)}, {1, D(1)}};
    QTest::addRow("booleans") << 3 << DeliveredCells{{0, B(true)}, {2, B(false)}}
                              << int(FieldKind::Boolean)
                              << ValuesByRecord{{0, B(true)}, {2, B(false)}};
    QTest::addRow("mixed kinds read as their texts")
        << 5
        << DeliveredCells{{0, N(1.5)}, {1, T("a")}, {2, B(true)}, {3, D(45000)}, {4, E("#N/A")}}
        << int(FieldKind::Text)
        << ValuesByRecord{
               {0, T("1.5")}, {1, T("a")}, {2, T("True")}, {3, T("2023/3/15")}, {4, T("#N/A")}};
    QTest::addRow("errors alone read as texts")
        << 2 << DeliveredCells{{0, E("#REF!")}, {1, E("#N/A")}} << int(FieldKind::Text)
        << ValuesByRecord{{0, T("#REF!")}, {1, T("#N/A")}};
    QTest::addRow("a later number replaces a text, dense")
        << 2 << DeliveredCells{{0, T("旧")}, {1, N(2)}, {0, N(1)}} << int(FieldKind::Number)
        << ValuesByRecord{{0, N(1)}, {1, N(2)}};
    QTest::addRow("a later number replaces a text, sparse")
        << 1000 << DeliveredCells{{7, T("旧")}, {700, N(2)}, {7, N(1)}} << int(FieldKind::Number)
        << ValuesByRecord{{7, N(1)}, {700, N(2)}};
    QTest::addRow("empty texts among numbers read as blanks, dense")
        << 4 << DeliveredCells{{0, N(1)}, {1, T("")}, {2, N(3)}, {3, T("")}}
        << int(FieldKind::Number) << ValuesByRecord{{0, N(1)}, {2, N(3)}};
    QTest::addRow("empty texts among numbers read as blanks, sparse")
        << 1000 << DeliveredCells{{5, T("")}, {10, N(1)}, {999, N(9)}} << int(FieldKind::Number)
        << ValuesByRecord{{10, N(1)}, {999, N(9)}};
    QTest::addRow("a text of blanks among numbers keeps the column text")
        << 2 << DeliveredCells{{0, N(1)}, {1, T(" ")}} << int(FieldKind::Text)
        << ValuesByRecord{{0, T("1")}, {1, T(" ")}};
    // Amounts of whole hundredths may be kept more compactly: every one comes back by its bits,
    // in a column of them or beside values that are no such amounts.
    QTest::addRow("whole hundredths")
        << 6 << DeliveredCells{{0, N(1470.75)},     {1, N(-12.34)},       {2, N(0.01)},
                               {3, N(21474836.47)}, {4, N(-21474836.47)}, {5, N(0.1 + 0.2)}}
        << int(FieldKind::Number)
        << ValuesByRecord{{0, N(1470.75)},     {1, N(-12.34)},       {2, N(0.01)},
                          {3, N(21474836.47)}, {4, N(-21474836.47)}, {5, N(0.1 + 0.2)}};
    QTest::addRow("hundredths beside a thousandth")
        << 3 << DeliveredCells{{0, N(1470.75)}, {1, N(0.005)}, {2, N(2)}} << int(FieldKind::Number)
        << ValuesByRecord{{0, N(1470.75)}, {1, N(0.005)}, {2, N(2)}};
    QTest::addRow("hundredths beside one past their range")
        << 2 << DeliveredCells{{0, N(0.5)}, {1, N(21474836.48)}} << int(FieldKind::Number)
        << ValuesByRecord{{0, N(0.5)}, {1, N(21474836.48)}};
    QTest::addRow("hundredths beside negative zero")
        << 3 << DeliveredCells{{0, N(1.5)}, {1, N(-0.0)}, {2, N(0)}} << int(FieldKind::Number)
        << ValuesByRecord{{0, N(1.5)}, {1, N(-0.0)}, {2, N(0)}};
    QTest::addRow("dates with and without a time")
        << 3 << DeliveredCells{{0, D(45000)}, {1, D(45000.25)}, {2, D(45000 + 1.0 / 3)}}
        << int(FieldKind::DateTime)
        << ValuesByRecord{{0, D(45000)}, {1, D(45000.25)}, {2, D(45000 + 1.0 / 3)}};
    QTest::addRow("not a number stays a number")
        << 2 << DeliveredCells{{0, N(nan)}, {1, N(1)}} << int(FieldKind::Number)
        << ValuesByRecord{{0, N(nan)}, {1, N(1)}};
}

void TestSheetTable::valuesReadBackAsDelivered()
{
    // Every shape a column can take in storage gives back what the reader delivered.
    QFETCH(int, records);
    QFETCH(DeliveredCells, cells);
    QFETCH(int, kind);
    QFETCH(ValuesByRecord, expected);
    RawSheet sheet;
    sheet.cells.push_back({0, 0, T("值")});
    sheet.cells.push_back({quint32(records), 1, T("末行")}); // the table reaches this far
    for (const auto& [record, value] : cells)
        sheet.cells.push_back({quint32(record + 1), 0, value});
    SheetTable table;
    table.OpenRaw("S$", std::move(sheet));
    QCOMPARE(table.RecordCount(), records);
    QCOMPARE(int(table.KindOf(0)), kind);
    qsizetype longest = 0;
    // Asking ahead is a hint for any record and field, and changes nothing read afterwards.
    for (int step = 0; step < 3; ++step)
        for (const int record : {-1, 0, records / 2, records - 1, records, records + 5})
            table.Prefetch(record, step, {0, 1, -1, 7});
    SheetTable().Prefetch(0, 0, {0});
    for (int record = 0; record < records; ++record) {
        const CellValue want = expected.value(record);
        const CellValue got = table.ValueOf(record, 0);
        QCOMPARE(int(got.kind), int(want.kind));
        QCOMPARE(got.text, want.text);
        if (std::isnan(want.number))
            QVERIFY(std::isnan(got.number));
        else // by the bits: QCOMPARE takes numbers a little apart, or 0 and -0, as equal
            QCOMPARE(std::bit_cast<quint64>(got.number), std::bit_cast<quint64>(want.number));
        QCOMPARE(table.TextOf(record, 0), textForm(want));
        QCOMPARE(table.StoredText(record, 0), want.text);
        const CellValueView view = table.ViewOf(record, 0);
        QCOMPARE(int(view.kind), int(want.kind));
        QCOMPARE(view.text, want.text);
        if (!std::isnan(want.number))
            QCOMPARE(std::bit_cast<quint64>(view.number), std::bit_cast<quint64>(want.number));
        longest = std::max(longest, want.text.size());
    }
    QCOMPARE(table.LongestText(0), longest);
}

void TestSheetTable::rowsAboveKeepTheirKinds()
{
    // Rows above a chosen header are shown as they stand: of mixed kinds, not made texts.
    SheetTable table;
    // The last argument is the header's row counted from 1: row 3 holds the names, two rows lie
    // above it and one record follows.
    table.OpenRaw(
        "S$", rawSheet({{N(2024), B(true)}, {T("标题"), X}, {T("K"), T("V")}, {T("a"), N(1)}}), 3);
    QCOMPARE(table.RowsAboveHeader(), 2);
    QCOMPARE(table.ValueAbove(0, 0), N(2024));
    QCOMPARE(table.ValueAbove(0, 1), B(true));
    QCOMPARE(table.ValueAbove(1, 0), T("标题"));
    QVERIFY(table.ValueAbove(1, 1).isAbsent());
    // Row 2 is the header itself; asking for it as a row above gives an absent value, not an
    // error.
    QVERIFY(table.ValueAbove(2, 0).isAbsent());
    // The truth value above the header has no part in the column's kind: the one record is a
    // number, and the column stays a number column.
    QCOMPARE(table.ValueOf(0, 1), N(1));
}

void TestSheetTable::failedConnectionStaysClosed()
{
    WorkbookConnection connection;
    QVERIFY(!connection.Connected());
    QCOMPARE(errorKindOf([&] { connection.Connect("/nonexistent/工资.xls"); }),
             std::optional(ErrorKind::FileMissing));
    QVERIFY(!connection.Connected());
    SheetTable table(&connection);
    QCOMPARE(errorKindOf([&] { table.Open("Sheet1$"); }), std::optional(ErrorKind::Other));
    QVERIFY(!table.IsOpen());
}

void TestSheetTable::sheetNamesSorted()
{
    // Listed by name ignoring case, ties by code point, whatever the workbook's tab order;
    // names with blanks stay as they are. Tables open by the listed name.
    struct FakeFile : WorkbookFile
    {
        std::vector<QString> worksheetNames() const override
        {
            return {"b", "工资", "A", "a", "其他 工资"};
        }
        RawSheet readSheet(int index) const override { return rawSheet({{T("序")}, {N(index)}}); }
    };
    WorkbookConnection connection;
    connection.Attach(std::make_unique<FakeFile>(), "book.xls");
    QCOMPARE(connection.SheetNames(), (QStringList{"A$", "a$", "b$", "其他 工资$", "工资$"}));
    SheetTable table(&connection);
    table.Open("其他 工资$");
    QCOMPARE(table.TextOf(table.CurrentRecord(), 0), QString("4"));
    QCOMPARE(errorKindOf([&] { table.Open("其他 工资"); }), std::optional(ErrorKind::SheetMissing));
    QCOMPARE(errorKindOf([&] { table.Open(""); }), std::optional(ErrorKind::SheetMissing));
}

// Runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSheetTable)
#include "tst_sheettable.moc"
