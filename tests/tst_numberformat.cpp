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
        QTest::addRow("quoted date letters") << "0\" days, mm\"" << false;
        QTest::addRow("escaped letters") << "0\\d\\a\\y" << false;
        QTest::addRow("colour and condition") << "[Red][<0]0.00;[Blue]0.00" << false;
        QTest::addRow("locale code alone") << "[$-804]0.00" << false;
        QTest::addRow("currency with locale") << "[$€-407]#,##0" << false;
        QTest::addRow("fill and blank") << "_(* #,##0_);_(* (#,##0)" << false;
        QTest::addRow("ISO date") << "yyyy-mm-dd" << true;
        QTest::addRow("Chinese date") << "yyyy\"年\"m\"月\"d\"日\"" << true;
        QTest::addRow("locale then date") << "[$-804]yyyy/m/d" << true;
        QTest::addRow("colour then time") << "[Red]h:mm" << true;
        QTest::addRow("elapsed hours") << "[h]:mm" << true;
        QTest::addRow("elapsed minutes") << "[mm]:ss" << true;
        QTest::addRow("elapsed seconds alone") << "[ss]" << true;
        QTest::addRow("upper case") << "DD/MM/YYYY" << true;
        QTest::addRow("unclosed quote") << "0\"d" << false;
    }
    void formatCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, isDate);
        QCOMPARE(IsDateFormatCode(code), isDate);
    }

    void builtinIds()
    {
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
