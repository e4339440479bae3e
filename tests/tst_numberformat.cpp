/*
 * Feeds number-format codes, built-in format ids and date serials to the number-format functions
 * and compares the answers with fixed tables. Qt runs a slot once for each row its "_data" partner
 * adds, and QFETCH picks the row's values by column name and type, so the two must agree.
 * builtinIds has no table and checks a whole id range in one go. The slots share no state and may
 * run in any order or alone.
 */
#include "source/NumberFormat.h"

#include <QTest>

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
};

QTEST_APPLESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
