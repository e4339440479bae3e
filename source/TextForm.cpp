#include "source/TextForm.h"

#include "source/NumberFormat.h"

#include <QDate>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

QStringView fromLatin1(const char* text, int n, TextFormRoom& room)
{
    for (int i = 0; i < n; ++i)
        room.units[i] = char16_t(static_cast<unsigned char>(text[i]));
    return QStringView(room.units, n);
}

QStringView put(QStringView text, TextFormRoom& room)
{
    std::copy(text.utf16(), text.utf16() + text.size(), room.units);
    return QStringView(room.units, text.size());
}

// Writes `value` in decimal at `out`; returns where it ends.
char* putNumber(char* out, qint64 value)
{
    return std::to_chars(out, out + 24, value).ptr;
}

char* putTwoDigits(char* out, qint64 value)
{
    *out++ = char('0' + value / 10);
    *out++ = char('0' + value % 10);
    return out;
}

// A form written into a room, as a string of its own.
template <QStringView (*Form)(double, TextFormRoom&)> QString asString(double value)
{
    TextFormRoom room;
    return Form(value, room).toString();
}

} // namespace

QString numberText(double value)
{
    return asString<numberText>(value);
}

namespace {

// Writes |value| (below 10^15) at `out`, most significant digit first; returns where it ends.
char16_t* putDigits(char16_t* out, quint64 value)
{
    char16_t reversed[20];
    int n = 0;
    do {
        reversed[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        *out++ = reversed[--n];
    return out;
}

// Amounts of money and most measured values have at most two decimals. For such a value v
// there is a whole number h below 10^15 with v the double nearest h / 100, and then its
// 15-digit rounding is h / 100 itself (every decimal of 15 significant digits survives the
// trip through a double and back), so the digits of h are the text. Returns false for any
// other value.
bool hundredthsText(double value, TextFormRoom& room, QStringView& text)
{
    const double magnitude = std::fabs(value);
    if (!(magnitude < 1e13))
        return false;
    const double scaled = std::nearbyint(magnitude * 100.0);
    if (scaled / 100.0 != magnitude)
        return false;
    const quint64 hundredths = quint64(scaled);
    char16_t* out = room.units;
    if (value < 0)
        *out++ = u'-';
    out = putDigits(out, hundredths / 100);
    const unsigned cents = unsigned(hundredths % 100);
    if (cents != 0) {
        *out++ = u'.';
        *out++ = char16_t(u'0' + cents / 10);
        if (cents % 10 != 0)
            *out++ = char16_t(u'0' + cents % 10);
    }
    text = QStringView(room.units, out - room.units);
    return true;
}

} // namespace

QStringView numberText(double value, TextFormRoom& room)
{
    if (value == 0 || !std::isfinite(value))
        return put(value == 0 ? u"0" : u"#NUM!", room);
    QStringView text;
    if (hundredthsText(value, room, text))
        return text;
    return generalNumberText(value, room);
}

QStringView generalNumberText(double value, TextFormRoom& room)
{
    if (value == 0 || !std::isfinite(value))
        return put(value == 0 ? u"0" : u"#NUM!", room);

    // Whole numbers need no rounding.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        char16_t* out = room.units;
        if (value < 0)
            *out++ = u'-';
        out = putDigits(out, quint64(std::fabs(value)));
        return QStringView(room.units, out - room.units);
    }

    // Round to 15 significant digits first; only then decide between fixed and scientific,
    // so 999999999999999.9 becomes 1E15 like the spreadsheet shows it.
    // to_chars rounds exactly as printf's "%.14e" does, several times faster; its output,
    // [-]d.dddddddddddddde[+-]xx, is taken apart where it lies.
    char buffer[40];
    const char* const end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14).ptr;
    const char* p = buffer;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    // The 15 digits: p[0], then p[2] to p[15] after the point.
    char digits[15];
    digits[0] = p[0];
    std::copy(p + 2, p + 16, digits + 1);
    int count = 15;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    const char* e = p + 16; // at 'e'
    int exponent = 0;
    for (const char* d = e + 2; d < end; ++d)
        exponent = exponent * 10 + (*d - '0');
    if (e[1] == '-')
        exponent = -exponent;

    char16_t* out = room.units;
    if (negative)
        *out++ = u'-';
    if (exponent >= 15 || exponent < -5) {
        *out++ = char16_t(digits[0]);
        if (count > 1) {
            *out++ = u'.';
            for (int i = 1; i < count; ++i)
                *out++ = char16_t(digits[i]);
        }
        *out++ = u'E';
        if (exponent < 0) {
            *out++ = u'-';
            exponent = -exponent;
        }
        out = putDigits(out, quint64(exponent));
    } else if (exponent < 0) {
        *out++ = u'0';
        *out++ = u'.';
        for (int i = 0; i < -exponent - 1; ++i)
            *out++ = u'0';
        for (int i = 0; i < count; ++i)
            *out++ = char16_t(digits[i]);
    } else {
        const int integerDigits = exponent + 1;
        for (int i = 0; i < std::max(count, integerDigits); ++i) {
            if (i == integerDigits)
                *out++ = u'.';
            *out++ = i < count ? char16_t(digits[i]) : u'0';
        }
    }
    return QStringView(room.units, out - room.units);
}

QString dateTimeText(double serial)
{
    return asString<dateTimeText>(serial);
}

QStringView dateTimeText(double serial, TextFormRoom& room)
{
    // Beyond any calendar date (and the range of the day count below) there is nothing to show.
    if (!std::isfinite(serial) || std::fabs(serial) > 1e9)
        return put(u"#NUM!", room);
    // Work in whole seconds, rounded, so 0.99999999 shows as the next midnight rather than
    // as 23:59:59.
    const double totalSeconds = std::round(serial * 86400.0);
    qint64 days = static_cast<qint64>(std::floor(totalSeconds / 86400.0));
    const qint64 seconds = static_cast<qint64>(totalSeconds - double(days) * 86400.0);

    // Built in place: this runs for every date cell a table shows as text.
    char out[48];
    char* end = out;
    const auto putTime = [&] {
        end = putNumber(end, seconds / 3600);
        *end++ = ':';
        end = putTwoDigits(end, (seconds / 60) % 60);
        *end++ = ':';
        end = putTwoDigits(end, seconds % 60);
    };
    if (serial >= 0 && days == 0) {
        if (seconds == 0)
            return put(u"0:00:00", room);
        putTime();
        return fromLatin1(out, int(end - out), room);
    }

    if (days == 60) {
        // The 1900 system counts a 29 February 1900 that never was; show what the sheet shows.
        constexpr char leapDay[] = "1900/2/29";
        end = std::copy(leapDay, leapDay + sizeof leapDay - 1, end);
    } else {
        // Serial 1 is 1900-01-01; from 61 on the phantom leap day shifts the count by one.
        const QDate base = days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
        int year = 0, month = 0, day = 0;
        base.addDays(days).getDate(&year, &month, &day);
        end = putNumber(end, year);
        *end++ = '/';
        end = putNumber(end, month);
        *end++ = '/';
        end = putNumber(end, day);
    }
    if (seconds != 0) {
        *end++ = ' ';
        putTime();
    }
    return fromLatin1(out, int(end - out), room);
}

QString durationText(double days)
{
    return asString<durationText>(days);
}

QStringView durationText(double days, TextFormRoom& room)
{
    if (!std::isfinite(days) || std::fabs(days) > 1e9)
        return put(u"#NUM!", room);
    // Whole seconds, rounded, as for a time of day.
    const qint64 signedSeconds = static_cast<qint64>(std::llround(days * 86400.0));
    const qint64 seconds = signedSeconds < 0 ? -signedSeconds : signedSeconds;
    char out[48];
    char* end = out;
    if (signedSeconds < 0)
        *end++ = '-';
    end = putNumber(end, seconds / 3600);
    *end++ = ':';
    end = putTwoDigits(end, (seconds / 60) % 60);
    if (seconds % 60 != 0) {
        *end++ = ':';
        end = putTwoDigits(end, seconds % 60);
    }
    return fromLatin1(out, int(end - out), room);
}

QString durationText(double days, quint8 shape)
{
    TextFormRoom room;
    return durationText(days, shape, room).toString();
}

QStringView durationText(double days, quint8 shape, TextFormRoom& room)
{
    const quint8 lead = ElapsedShape::lead(shape);
    if (lead == ElapsedShape::None)
        return durationText(days, room);
    if (!std::isfinite(days) || std::fabs(days) > 1e9)
        return put(u"#NUM!", room);
    const int following = ElapsedShape::following(shape);
    const bool showsMinutes = lead == ElapsedShape::Minutes || following >= 1;
    const bool showsSeconds = ElapsedShape::endsInSeconds(lead, following);
    const int places = showsSeconds ? ElapsedShape::places(shape) : 0;
    qint64 tick = 1; // parts of a second the count below is in
    for (int i = 0; i < places; ++i)
        tick *= 10;
    // The smallest unit shown, in ticks: the length is rounded to it, so 59.6 seconds under
    // "[h]:mm" count as a whole minute and carry into the hours.
    const qint64 smallest = showsSeconds ? 1 : showsMinutes ? 60 : 3600;
    const double exact = std::fabs(days) * 86400.0 * double(tick);
    const qint64 ticks = std::llround(exact / double(smallest)) * smallest;
    const qint64 seconds = ticks / tick;

    char out[48];
    char* end = out;
    if (days < 0 && ticks != 0)
        *end++ = '-';
    const qint64 leading = lead == ElapsedShape::Hours     ? seconds / 3600
                           : lead == ElapsedShape::Minutes ? seconds / 60
                                                           : seconds;
    if (ElapsedShape::wide(shape) && leading < 10)
        *end++ = '0';
    end = putNumber(end, leading);
    if (lead == ElapsedShape::Hours && showsMinutes) {
        *end++ = ':';
        end = putTwoDigits(end, (seconds / 60) % 60);
    }
    if (lead != ElapsedShape::Seconds && showsSeconds) {
        *end++ = ':';
        end = putTwoDigits(end, seconds % 60);
    }
    if (places > 0) {
        *end++ = '.';
        qint64 fraction = ticks % tick;
        for (qint64 unit = tick / 10; unit > 0; unit /= 10) {
            *end++ = char('0' + fraction / unit);
            fraction %= unit;
        }
    }
    return fromLatin1(out, int(end - out), room);
}

QString textForm(const CellValue& value)
{
    if (holdsText(value.kind))
        return value.text; // shared, not copied
    TextFormRoom room;
    return textForm(value.kind, value.number, room, value.shape).toString();
}

QStringView textForm(ValueKind kind, double number, TextFormRoom& room, quint8 shape)
{
    switch (kind) {
    case ValueKind::Number:
        return numberText(number, room);
    case ValueKind::DateTime:
        return dateTimeText(number, room);
    case ValueKind::Duration:
        return durationText(number, shape, room);
    case ValueKind::Boolean:
        return number != 0 ? u"True" : u"False";
    default:
        return {};
    }
}
