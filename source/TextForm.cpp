#include "source/TextForm.h"

#include <QDate>
#include <charconv>
#include <cmath>
#include <cstdio>

QString numberText(double value)
{
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? QStringLiteral("0") : QStringLiteral("#NUM!");

    // Round to 15 significant digits first; only then decide between fixed and scientific,
    // so 999999999999999.9 becomes 1E15 like the spreadsheet shows it.
    // to_chars rounds exactly as printf's "%.14e" does, several times faster.
    char buffer[40];
    *std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::scientific, 14)
         .ptr = '\0';
    // buffer: [-]d.dddddddddddddde[+-]xx
    const char* p = buffer;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    QByteArray digits;
    digits.append(*p++);
    if (*p == '.')
        ++p;
    while (*p >= '0' && *p <= '9')
        digits.append(*p++);
    const int exponent = (*p == 'e' || *p == 'E') ? std::atoi(p + 1) : 0;
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);

    QByteArray out;
    if (negative)
        out.append('-');
    if (exponent >= 15 || exponent < -5) {
        out.append(digits[0]);
        if (digits.size() > 1) {
            out.append('.');
            out.append(digits.mid(1));
        }
        out.append('E');
        if (exponent < 0)
            out.append('-');
        out.append(QByteArray::number(std::abs(exponent)));
    } else if (exponent < 0) {
        out.append("0.");
        out.append(QByteArray(-exponent - 1, '0'));
        out.append(digits);
    } else {
        const int integerDigits = exponent + 1;
        if (digits.size() <= integerDigits) {
            out.append(digits);
            out.append(QByteArray(integerDigits - digits.size(), '0'));
        } else {
            out.append(digits.left(integerDigits));
            out.append('.');
            out.append(digits.mid(integerDigits));
        }
    }
    return QString::fromLatin1(out);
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
