#include "source/TextForm.h"

#include <QDate>
#include <charconv>
#include <cmath>
#include <cstdlib>

QString numberText(double value)
{
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? QStringLiteral("0") : QStringLiteral("#NUM!");

    // Whole numbers are by far the most common cells; they need no rounding.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));

    // Round to 15 significant digits first; only then decide between fixed and scientific,
    // so 999999999999999.9 becomes 1E15 like the spreadsheet shows it.
    // to_chars rounds exactly as printf's "%.14e" does, several times faster.
    char buffer[40];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::scientific, 14);
    *result.ptr = '\0';
    // buffer: [-]d.dddddddddddddde[+-]xx
    const char* p = buffer;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[20];
    int count = 0;
    digits[count++] = *p++;
    if (*p == '.')
        ++p;
    while (*p >= '0' && *p <= '9' && count < int(sizeof digits))
        digits[count++] = *p++;
    const int exponent = (*p == 'e' || *p == 'E') ? std::atoi(p + 1) : 0;
    while (count > 1 && digits[count - 1] == '0')
        --count;

    // Built in place: this runs for every number cell a table shows as text.
    char out[48];
    int n = 0;
    auto put = [&](char c) { out[n++] = c; };
    if (negative)
        put('-');
    if (exponent >= 15 || exponent < -5) {
        put(digits[0]);
        if (count > 1) {
            put('.');
            for (int i = 1; i < count; ++i)
                put(digits[i]);
        }
        put('E');
        n = int(std::to_chars(out + n, out + sizeof out, exponent).ptr - out);
    } else if (exponent < 0) {
        put('0');
        put('.');
        for (int i = 0; i < -exponent - 1; ++i)
            put('0');
        for (int i = 0; i < count; ++i)
            put(digits[i]);
    } else {
        const int integerDigits = exponent + 1;
        for (int i = 0; i < std::max(count, integerDigits); ++i) {
            if (i == integerDigits)
                put('.');
            put(i < count ? digits[i] : '0');
        }
    }
    return QString::fromLatin1(out, n);
}

QString dateTimeText(double serial)
{
    // Beyond any calendar date (and the range of the day count below) there is nothing to show.
    if (!std::isfinite(serial) || std::fabs(serial) > 1e9)
        return QStringLiteral("#NUM!");
    // Work in whole seconds, rounded, so 0.99999999 shows as the next midnight rather than
    // as 23:59:59.
    const double totalSeconds = std::round(serial * 86400.0);
    qint64 days = static_cast<qint64>(std::floor(totalSeconds / 86400.0));
    const qint64 seconds = static_cast<qint64>(totalSeconds - double(days) * 86400.0);

    QString time;
    if (seconds != 0)
        time = QStringLiteral("%1:%2:%3")
                   .arg(seconds / 3600)
                   .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                   .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (serial >= 0 && days == 0)
        return time.isEmpty() ? QStringLiteral("0:00:00") : time;

    QString date;
    if (days == 60) {
        // The 1900 system counts a 29 February 1900 that never was; show what the sheet shows.
        date = QStringLiteral("1900/2/29");
    } else {
        // Serial 1 is 1900-01-01; from 61 on the phantom leap day shifts the count by one.
        const QDate base = days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
        const QDate d = base.addDays(days);
        date = QStringLiteral("%1/%2/%3").arg(d.year()).arg(d.month()).arg(d.day());
    }
    return time.isEmpty() ? date : date + QLatin1Char(' ') + time;
}

QString textForm(const CellValue& value)
{
    switch (value.kind) {
    case ValueKind::Absent:
        return {};
    case ValueKind::Text:
    case ValueKind::Error:
        return value.text;
    case ValueKind::Number:
        return numberText(value.number);
    case ValueKind::DateTime:
        return dateTimeText(value.number);
    case ValueKind::Boolean:
        return value.boolean() ? QStringLiteral("True") : QStringLiteral("False");
    }
    return {};
}
