// The text form of numbers: the shortcut for values of at most two decimals gives exactly what
// the general 15-digit rounding gives, over millions of values.
#include "source/TextForm.h"

#include <QtTest>
#include <cmath>
#include <cstring>
#include <random>

class TestNumberText : public QObject
{
    Q_OBJECT

private slots:
    void knownTexts_data();
    void knownTexts();
    void shortcutAgreesWithTheGeneralWay_data();
    void shortcutAgreesWithTheGeneralWay();
};

void TestNumberText::knownTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addRow("cents") << 1470.75 << "1470.75";
    QTest::addRow("one decimal") << 3500.5 << "3500.5";
    QTest::addRow("leading zero cents") << 0.07 << "0.07";
    QTest::addRow("negative cents") << -0.05 << "-0.05";
    QTest::addRow("three decimals") << 1.005 << "1.005";
    QTest::addRow("largest with cents") << 9999999999999.99 << "9999999999999.99";
    QTest::addRow("14 digits and cents rounded") << 99999999999999.99 << "100000000000000";
    QTest::addRow("whole below 1e15") << 999999999999999.0 << "999999999999999";
    QTest::addRow("next double after 0.1") << std::nextafter(0.1, 1.0) << "0.1";
}

void TestNumberText::knownTexts()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    TextFormRoom room;
    QCOMPARE(numberText(value, room).toString(), text);
    QCOMPARE(generalNumberText(value, room).toString(), text);
}

void TestNumberText::shortcutAgreesWithTheGeneralWay_data()
{
    QTest::addColumn<int>("kind");
    QTest::addRow("hundredths of every magnitude") << 0;
    QTest::addRow("neighbours of hundredths") << 1;
    QTest::addRow("any bits") << 2;
    QTest::addRow("three and more decimals") << 3;
}

void TestNumberText::shortcutAgreesWithTheGeneralWay()
{
    QFETCH(int, kind);
    std::mt19937_64 random(20270102 + kind); // the same values every run
    constexpr int Values = 1500000;
    TextFormRoom fast, general;
    int differing = 0;
    QString first;
    for (int i = 0; i < Values; ++i) {
        // Whole numbers of hundredths up to 15 digits, drawn by their digit count so that
        // every magnitude is as common as every other.
        const int digits = 1 + int(random() % 16);
        const quint64 bound = quint64(std::pow(10.0, digits));
        const double hundredths = double(random() % bound);
        double value = 0;
        switch (kind) {
        case 0:
            value = hundredths / 100.0;
            break;
        case 1:
            value = std::nextafter(hundredths / 100.0, (i & 1) ? INFINITY : -INFINITY);
            break;
        case 2: {
            const quint64 bits = random();
            std::memcpy(&value, &bits, sizeof value);
            break;
        }
        default:
            value = double(random() % bound) / std::pow(10.0, 3 + int(random() % 5));
            break;
        }
        if (random() & 1)
            value = -value;
        const QStringView a = numberText(value, fast);
        const QStringView b = generalNumberText(value, general);
        if (a != b && differing++ == 0)
            first = QStringLiteral("%1: %2 against %3")
                        .arg(value, 0, 'g', 17)
                        .arg(a.toString(), b.toString());
    }
    QVERIFY2(
        differing == 0,
        qPrintable(
            QStringLiteral("%1 of %2 differ, first %3").arg(differing).arg(Values).arg(first)));
}

QTEST_APPLESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
