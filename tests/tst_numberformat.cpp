#include "source/NumberFormat.h"
#include "source/TextForm.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestNumberFormat : public QObject
{
    Q_OBJECT
private slots:
    void formatCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("isDate");
        QTest::addRow("General") << "General" << false;
        QTest::addRow("Chinese general") << "G/通用格式" << false;
        QTest::addRow("number") << "#,##0.00" << false;
        QTest::addRow("scientific") << "0.00E+00" << false;
        QTest::addRow("text") << "@" << false;
        QTest::addRow("quoted letters") << "\"Summe: \"0" << false;
        // The d, y and m stand inside quotes and are literal text, so a bare search for date
        // letters would wrongly answer true.
        QTest::addRow("quoted date letters") << "0\" days, mm\"" << false;
        // After C++ unescaping the code is 0\d\a\y: a backslash makes the one character after it
        // literal.
        QTest::addRow("escaped letters") << "0\\d\\a\\y" << false;
        // "[Red]" holds a d, so bracketed parts have to be left out of the letter search.
        QTest::addRow("colour and condition") << "[Red][<0]0.00;[Blue]0.00" << false;
        QTest::addRow("locale code alone") << "[$-804]0.00" << false;
        QTest::addRow("currency with locale") << "[$€-407]#,##0" << false;
        QTest::addRow("fill and blank") << "_(* #,##0_);_(* (#,##0)" << false;
        QTest::addRow("ISO date") << "yyyy-mm-dd" << true;
        QTest::addRow("Chinese date") << "yyyy\"年\"m\"月\"d\"日\"" << true;
        QTest::addRow("locale then date") << "[$-804]yyyy/m/d" << true;
        QTest::addRow("colour then time") << "[Red]h:mm" << true;
        // The exception to skipping brackets: hours, minutes or seconds in brackets are a running
        // total and count as date codes.
        QTest::addRow("elapsed hours") << "[h]:mm" << true;
        QTest::addRow("elapsed minutes") << "[mm]:ss" << true;
        QTest::addRow("elapsed seconds alone") << "[ss]" << true;
        QTest::addRow("upper case") << "DD/MM/YYYY" << true;
        // A quote without an end runs to the end of the code, so the d stays literal.
        QTest::addRow("unclosed quote") << "0\"d" << false;
    }
    void formatCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, isDate);
        QCOMPARE(IsDateFormatCode(code), isDate);
    }

    void formatKind_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("kind");
        // Kinds travel through the table as int, so FormatKind needs no meta-type registration;
        // formatKind() casts the result the same way.
        const int plain = int(FormatKind::Plain), date = int(FormatKind::Date),
                  time = int(FormatKind::TimeOfDay), elapsed = int(FormatKind::Elapsed);
        QTest::addRow("number") << "#,##0.00" << plain;
        QTest::addRow("quoted letters") << "0\" days, mm\"" << plain;
        QTest::addRow("date") << "yyyy-mm-dd" << date;
        // An m means a month unless an hour or second stands next to it, as in "mm:ss.0" below.
        QTest::addRow("month alone") << "mmmm" << date;
        // With both date and time parts present, the date decides the kind.
        QTest::addRow("month before a time") << "m/d/yy h:mm" << date;
        QTest::addRow("Chinese date") << "[$-804]yyyy\"年\"m\"月\"" << date;
        QTest::addRow("hours and minutes") << "h:mm" << time;
        QTest::addRow("minutes and seconds") << "mm:ss.0" << time;
        // The M of the AM/PM marker must not be read as a month, which would turn the time into a
        // date.
        QTest::addRow("AM/PM is no month") << "h:mm AM/PM" << time;
        QTest::addRow("A/P") << "hh:mm A/P" << time;
        QTest::addRow("Chinese time") << "h\"时\"mm\"分\"ss\"秒\"" << time;
        QTest::addRow("elapsed hours") << "[h]:mm:ss" << elapsed;
        QTest::addRow("elapsed minutes") << "[mm]:ss" << elapsed;
        // Looking just at the first letter in the brackets would confuse this with [mm].
        QTest::addRow("colour name with an m is no elapsed time") << "[Magenta]0" << plain;
    }
    void formatKind()
    {
        QFETCH(QString, code);
        QFETCH(int, kind);
        QCOMPARE(int(FormatCodeKind(code)), kind);
    }

    void builtinKinds_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("kind");
        for (int id : {14, 17, 22, 31, 57})
            QTest::addRow("date %d", id) << id << int(FormatKind::Date);
        for (int id : {18, 20, 21, 45, 47, 32, 55})
            QTest::addRow("time of day %d", id) << id << int(FormatKind::TimeOfDay);
        QTest::addRow("elapsed 46") << 46 << int(FormatKind::Elapsed);
        // 13, 23, 37, 49 and 59 lie directly beside ranges of date and time ids, so a bound that
        // is off by one shows here.
        for (int id : {0, 2, 13, 23, 37, 49, 59})
            QTest::addRow("plain %d", id) << id << int(FormatKind::Plain);
    }
    void builtinKinds()
    {
        QFETCH(int, id);
        QFETCH(int, kind);
        QCOMPARE(int(BuiltinFormatKind(id)), kind);
    }

    void serial1900_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("serial");
        QTest::addRow("1900 date") << int(FormatKind::Date) << false << 45000.5 << 45000.5;
        // Dates counted from 1904 move by 1462 days to the 1900 count: 45000.5 + 1462 = 46462.5.
        // The last two rows hold a time and a duration, which have no starting day and must stay
        // unshifted.
        QTest::addRow("1904 date") << int(FormatKind::Date) << true << 45000.5 << 46462.5;
        QTest::addRow("1904 first day") << int(FormatKind::Date) << true << 0.0 << 1462.0;
        QTest::addRow("1904 time of day") << int(FormatKind::TimeOfDay) << true << 0.5 << 0.5;
        QTest::addRow("1904 elapsed") << int(FormatKind::Elapsed) << true << 1.5 << 1.5;
    }
    void serial1900()
    {
        QFETCH(int, kind);
        QFETCH(bool, date1904);
        QFETCH(double, value);
        QFETCH(double, serial);
        QCOMPARE(DateSerial1900(value, FormatKind(kind), date1904), serial);
    }

    void builtinIds()
    {
        // Collecting all hits below 200 catches an id wrongly accepted as well as one missed.
        // Times such as 18 and the elapsed 46 count as dates here. The expected list must ascend,
        // as the loop does.
        QList<int> dates;
        for (int id = 0; id < 200; ++id)
            if (IsBuiltinDateFormat(id))
                dates << id;
        QList<int> expected;
        for (int id : {14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 28, 29, 30, 31, 32, 33,
                       34, 35, 36, 45, 46, 47, 50, 51, 52, 53, 54, 55, 56, 57, 58})
            expected << id;
        QCOMPARE(dates, expected);
    }

    // The shape a format code gives its lengths of time, seen through the code it writes back.
    void elapsedShape_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("carried");
        QTest::addRow("hours and minutes") << "[h]:mm"
                                           << "[h]:mm";
        QTest::addRow("with seconds") << "[h]:mm:ss"
                                      << "[h]:mm:ss";
        QTest::addRow("two-digit hours") << "[hh]:mm"
                                         << "[hh]:mm";
        QTest::addRow("upper case") << "[H]:MM:SS"
                                    << "[h]:mm:ss";
        QTest::addRow("minutes and seconds") << "[mm]:ss"
                                             << "[mm]:ss";
        QTest::addRow("one-digit minutes") << "[m]:ss"
                                           << "[m]:ss";
        QTest::addRow("hours alone") << "[h]"
                                     << "[h]";
        QTest::addRow("seconds alone") << "[ss]"
                                       << "[ss]";
        QTest::addRow("tenths of a second") << "[h]:mm:ss.0"
                                            << "[h]:mm:ss.0";
        QTest::addRow("places capped at three") << "[mm]:ss.0000"
                                                << "[mm]:ss.000";
        QTest::addRow("seconds with hundredths") << "[s].00"
                                                 << "[s].00";
        QTest::addRow("no places without seconds") << "[h]:mm.0"
                                                   << "[h]:mm";
        QTest::addRow("colour and locale dropped") << "[Red][$-804][h]:mm"
                                                   << "[h]:mm";
        QTest::addRow("Chinese literals: nearest shape") << "[h]\"小时\"mm\"分\""
                                                         << "[h]:mm";
        QTest::addRow("first section only") << "[h]:mm;[Red]-[h]:mm:ss"
                                            << "[h]:mm";
        QTest::addRow("seconds without minutes") << "[h]:ss"
                                                 << "[h]:mm:ss";
        QTest::addRow("quoted letters ignored") << "[h]\" m\""
                                                << "[h]";
    }
    void elapsedShape()
    {
        QFETCH(QString, code);
        QFETCH(QString, carried);
        const CellFormat format = CodeCellFormat(code);
        QCOMPARE(int(format.kind), int(FormatKind::Elapsed));
        QCOMPARE(ElapsedShapeCode(format.shape), carried);
        // The carried code gives the same shape again: a written cell reads back as it was.
        QCOMPARE(ElapsedShapeOf(carried), format.shape);
    }
    void elapsedShapeOfOtherFormats()
    {
        QCOMPARE(CodeCellFormat(u"h:mm"_s).shape, ElapsedShape::None);
        QCOMPARE(CodeCellFormat(u"yyyy/m/d"_s).shape, ElapsedShape::None);
        QCOMPARE(BuiltinCellFormat(20).shape, ElapsedShape::None);
        QCOMPARE(ElapsedShapeCode(BuiltinCellFormat(46).shape), u"[h]:mm:ss"_s);
    }

    // What a sheet shows for a length of time (in seconds here) in each shape.
    void elapsedText_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("shown");
        const double hour = 3600, minute = 60;
        QTest::addRow("[h]:mm past a day") << "[h]:mm" << 36 * hour + 30 * minute << "36:30";
        QTest::addRow("[h]:mm whole days") << "[h]:mm" << 168 * hour << "168:00";
        QTest::addRow("[h]:mm rounds the seconds")
            << "[h]:mm" << 36 * hour + 29 * minute + 45 << "36:30";
        QTest::addRow("[h]:mm carries into the hours")
            << "[h]:mm" << 36 * hour + 59 * minute + 31 << "37:00";
        QTest::addRow("[h]:mm below half a minute") << "[h]:mm" << 29.0 << "0:00";
        QTest::addRow("[h]:mm:ss zero seconds kept")
            << "[h]:mm:ss" << 36 * hour + 30 * minute << "36:30:00";
        QTest::addRow("[h]:mm:ss past ten days")
            << "[h]:mm:ss" << 255 * hour + 10 * minute + 10 << "255:10:10";
        QTest::addRow("[h]:mm:ss rounds to the second")
            << "[h]:mm:ss" << 59 * minute + 59.6 << "1:00:00";
        QTest::addRow("[hh]:mm pads") << "[hh]:mm" << 5 * hour + 7 * minute << "05:07";
        QTest::addRow("[hh]:mm past 99") << "[hh]:mm" << 123 * hour << "123:00";
        QTest::addRow("[mm]:ss counts every minute") << "[mm]:ss" << 65 * minute << "65:00";
        QTest::addRow("[m]:ss under ten") << "[m]:ss" << 5 * minute + 3 << "5:03";
        QTest::addRow("[mm]:ss pads") << "[mm]:ss" << 5 * minute + 3 << "05:03";
        QTest::addRow("[mm]:ss carries") << "[mm]:ss" << 5 * minute + 59.7 << "06:00";
        QTest::addRow("[m] rounds to the minute") << "[m]" << 95.0 << "2";
        QTest::addRow("[h] rounds to the hour") << "[h]" << 36 * hour + 31 * minute << "37";
        QTest::addRow("[s] whole") << "[s]" << 3723.4 << "3723";
        QTest::addRow("[ss] pads") << "[ss]" << 7.0 << "07";
        QTest::addRow("[h]:mm:ss.0 tenths") << "[h]:mm:ss.0" << hour + 2.26 << "1:00:02.3";
        QTest::addRow("[mm]:ss.00 carries from hundredths") << "[mm]:ss.00" << 59.996 << "01:00.00";
        QTest::addRow("[s].000") << "[s].000" << 1.5 << "1.500";
        QTest::addRow("negative [h]:mm") << "[h]:mm" << -(36 * hour + 30 * minute) << "-36:30";
        QTest::addRow("negative [mm]:ss") << "[mm]:ss" << -65.0 << "-01:05";
        QTest::addRow("negative rounding to zero has no sign") << "[h]:mm" << -20.0 << "0:00";
        QTest::addRow("zero") << "[h]:mm:ss" << 0.0 << "0:00:00";
    }
    void elapsedText()
    {
        QFETCH(QString, code);
        QFETCH(double, seconds);
        QFETCH(QString, shown);
        QCOMPARE(durationText(seconds / 86400, ElapsedShapeOf(code)), shown);
        QCOMPARE(textForm(CellValue::fromDuration(seconds / 86400, ElapsedShapeOf(code))), shown);
    }
    void elapsedTextWithoutShape()
    {
        // A length of time whose format is not known keeps the hours form.
        QCOMPARE(durationText(1.5208333333333333, ElapsedShape::None), u"36:30"_s);
        QCOMPARE(durationText(10.632060185185185, ElapsedShape::None), u"255:10:10"_s);
    }
};

QTEST_APPLESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
