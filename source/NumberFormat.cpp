#include "source/NumberFormat.h"

#include <vector>

namespace {

// 1904-01-01 is day 1462 of the 1900 system.
constexpr double k1904Offset = 1462;
// 9999-12-31, the last day a spreadsheet shows, is day 2,958,465.
constexpr double kPastLastDay = 2958466;

// [h], [hh], [m], [mm], [s], [ss]...: a duration.
bool isElapsedTimeCode(QStringView inside)
{
    if (inside.isEmpty())
        return false;
    const QChar first = inside.front().toLower();
    if (first != u'h' && first != u'm' && first != u's')
        return false;
    for (QChar c : inside)
        if (c.toLower() != first)
            return false;
    return true;
}

bool startsWithCaseless(QStringView text, qsizetype at, QLatin1String word)
{
    return text.mid(at).startsWith(word, Qt::CaseInsensitive);
}

} // namespace

FormatKind BuiltinFormatKind(int id)
{
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || id == 36 ||
        (id >= 50 && id <= 54) || (id >= 57 && id <= 58))
        return FormatKind::Date;
    if ((id >= 18 && id <= 21) || id == 45 || id == 47 || (id >= 32 && id <= 35) || id == 55 ||
        id == 56)
        return FormatKind::TimeOfDay;
    if (id == 46)
        return FormatKind::Elapsed;
    return FormatKind::Plain;
}

FormatKind FormatCodeKind(const QString& code)
{
    // The date and time letters in order, one per run ("yyyy" is one 'y'), so that an "m"
    // can be told apart by its neighbours afterwards.
    std::vector<char16_t> runs;
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = code[i];
        switch (c.unicode()) {
        case '"': {
            const qsizetype close = code.indexOf(u'"', i + 1);
            if (close < 0)
                return FormatKind::Plain;
            i = close;
            continue;
        }
        case '\\': // escaped literal
        case '_':  // blank as wide as the next character
        case '*':  // fill with the next character
            ++i;
            continue;
        case '[': {
            const qsizetype close = code.indexOf(u']', i + 1);
            if (close < 0)
                return FormatKind::Plain;
            if (isElapsedTimeCode(QStringView(code).mid(i + 1, close - i - 1)))
                return FormatKind::Elapsed;
            i = close;
            continue;
        }
        default:
            break;
        }
        if (startsWithCaseless(code, i, QLatin1String("AM/PM"))) {
            runs.push_back(u'h');
            i += 4;
            continue;
        }
        if (startsWithCaseless(code, i, QLatin1String("A/P"))) {
            runs.push_back(u'h');
            i += 2;
            continue;
        }
        const char16_t letter = c.toLower().unicode();
        if (letter != u'y' && letter != u'm' && letter != u'd' && letter != u'h' && letter != u's')
            continue;
        if (i == 0 || code[i - 1].toLower().unicode() != letter)
            runs.push_back(letter);
    }
    if (runs.empty())
        return FormatKind::Plain;
    for (size_t i = 0; i < runs.size(); ++i) {
        const char16_t r = runs[i];
        if (r == u'y' || r == u'd')
            return FormatKind::Date;
        if (r == u'm') {
            const bool afterHour = i > 0 && runs[i - 1] == u'h';
            const bool beforeSecond = i + 1 < runs.size() && runs[i + 1] == u's';
            if (!afterHour && !beforeSecond)
                return FormatKind::Date; // a month
        }
    }
    return FormatKind::TimeOfDay;
}

double DateSerial1900(double value, FormatKind kind, bool date1904)
{
    return date1904 && kind == FormatKind::Date ? value + k1904Offset : value;
}

ValueKind ShownKind(FormatKind kind, bool date1904, double& value)
{
    if (kind == FormatKind::Plain)
        return ValueKind::Number;
    const double serial = DateSerial1900(value, kind, date1904);
    if (!(serial >= 0 && serial < kPastLastDay))
        return ValueKind::Number;
    value = serial;
    return kind == FormatKind::Elapsed ? ValueKind::Duration : ValueKind::DateTime;
}

bool IsBuiltinDateFormat(int id)
{
    return BuiltinFormatKind(id) != FormatKind::Plain;
}

bool IsDateFormatCode(const QString& code)
{
    return FormatCodeKind(code) != FormatKind::Plain;
}
