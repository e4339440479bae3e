#include "source/NumberFormat.h"

#include <algorithm>
#include <array>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// 1904-01-01 is day 1462 of the 1900 system.
constexpr double k1904Offset = 1462;
// 9999-12-31, the last day a spreadsheet shows, is day 2,958,465.
constexpr double kPastLastDay = 2958466;

// [h], [hh], [m], [mm], [s], [ss]...: a duration.
bool isElapsedTimeCode(QStringView inside)
{
    // front() needs at least one character, so "[]" has to leave here.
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
            // An unclosed quote or bracket makes the whole code plain, even when date letters came
            // before it.
            if (close < 0)
                return FormatKind::Plain;
            i = close;
            continue;
        }
        case '\\': // escaped literal
        case '_':  // blank as wide as the next character
        case '*':  // fill with the next character
            // Together with the loop's own step this passes the character after the sign, so the
            // "d" in "\d" is not read as a day.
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
        // Has to come before the single-letter test, which would take the M for a month; the run
        // it leaves counts as an hour.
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
        // "h:mm:ss" gives h, m, s, and the m after h is minutes; in "m/d" the m has neither
        // neighbour and is a month.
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
    // Serial 0 of the 1904 system becomes 1462, while 0.5 shown as a time of day stays 0.5.
    return date1904 && kind == FormatKind::Date ? value + k1904Offset : value;
}

ValueKind ShownKind(FormatKind kind, bool date1904, double& value)
{
    if (kind == FormatKind::Plain)
        return ValueKind::Number;
    const double serial = DateSerial1900(value, kind, date1904);
    // A length of time may be below zero (hours short of a target): it shows with a sign.
    const double low = kind == FormatKind::Elapsed ? -kPastLastDay : 0;
    if (!(serial >= low && serial < kPastLastDay))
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

quint8 ElapsedShapeOf(const QString& code)
{
    quint8 lead = ElapsedShape::None;
    bool wide = false, minutes = false, seconds = false;
    int places = 0;
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = code[i];
        switch (c.unicode()) {
        case ';': // the first section shows the positive values; a sign is put by the text form
            i = n;
            continue;
        case '"': {
            const qsizetype close = code.indexOf(u'"', i + 1);
            if (close < 0)
                i = n;
            else
                i = close;
            continue;
        }
        case '\\':
        case '_':
        case '*':
            ++i;
            continue;
        case '[': {
            const qsizetype close = code.indexOf(u']', i + 1);
            if (close < 0) {
                i = n;
                continue;
            }
            const QStringView inside = QStringView(code).mid(i + 1, close - i - 1);
            i = close;
            if (!isElapsedTimeCode(inside))
                continue;
            const char16_t unit = inside.front().toLower().unicode();
            if (lead == ElapsedShape::None) {
                lead = unit == u'h'   ? ElapsedShape::Hours
                       : unit == u'm' ? ElapsedShape::Minutes
                                      : ElapsedShape::Seconds;
                wide = inside.size() >= 2;
            } else if (unit == u'm') {
                minutes = true;
            } else if (unit == u's') {
                seconds = true;
            }
            continue;
        }
        default:
            break;
        }
        if (lead == ElapsedShape::None)
            continue;
        const char16_t letter = c.toLower().unicode();
        if (letter == u'm')
            minutes = true;
        else if (letter == u's')
            seconds = true;
        else if (c == u'.' && (seconds || lead == ElapsedShape::Seconds) && places == 0) {
            while (i + 1 < n && code[i + 1] == u'0') {
                ++i;
                places = std::min(places + 1, 3);
            }
        }
    }
    if (lead == ElapsedShape::None)
        return ElapsedShape::None;
    int following = 0;
    if (lead == ElapsedShape::Hours)
        following = seconds ? 2 : minutes ? 1 : 0;
    else if (lead == ElapsedShape::Minutes)
        following = seconds ? 1 : 0;
    return ElapsedShape::make(lead, wide, following,
                              ElapsedShape::endsInSeconds(lead, following) ? places : 0);
}

QString ElapsedShapeCode(quint8 shape)
{
    const quint8 lead = ElapsedShape::lead(shape);
    if (lead == ElapsedShape::None)
        return {};
    const char16_t letter = lead == ElapsedShape::Hours     ? u'h'
                            : lead == ElapsedShape::Minutes ? u'm'
                                                            : u's';
    QString code = u"["_s;
    code += QChar(letter);
    if (ElapsedShape::wide(shape))
        code += QChar(letter);
    code += u']';
    const int following = ElapsedShape::following(shape);
    if (lead == ElapsedShape::Hours && following >= 1)
        code += u":mm"_s;
    if (lead != ElapsedShape::Seconds && ElapsedShape::endsInSeconds(lead, following))
        code += u":ss"_s;
    if (const int places = ElapsedShape::places(shape); places > 0)
        code += u'.' + QString(places, u'0');
    return code;
}

CellFormat BuiltinCellFormat(int id)
{
    const FormatKind kind = BuiltinFormatKind(id);
    return {kind, kind == FormatKind::Elapsed ? ElapsedShape::Builtin46 : ElapsedShape::None};
}

CellFormat CodeCellFormat(const QString& code)
{
    const FormatKind kind = FormatCodeKind(code);
    return {kind, kind == FormatKind::Elapsed ? ElapsedShapeOf(code) : ElapsedShape::None};
}

namespace {

std::array<quint8, ElapsedShapeCount> makeShapes()
{
    std::array<quint8, ElapsedShapeCount> shapes{};
    size_t n = 0;
    for (const quint8 lead : {ElapsedShape::Hours, ElapsedShape::Minutes, ElapsedShape::Seconds})
        for (const bool wide : {false, true}) {
            const int mostFollowing =
                lead == ElapsedShape::Hours ? 2 : lead == ElapsedShape::Minutes;
            for (int following = 0; following <= mostFollowing; ++following) {
                const bool seconds = following == mostFollowing;
                for (int places = 0; places <= (seconds ? 3 : 0); ++places)
                    shapes[n++] = ElapsedShape::make(lead, wide, following, places);
            }
        }
    Q_ASSERT(n == shapes.size());
    return shapes;
}

const std::array<quint8, ElapsedShapeCount>& allShapes()
{
    static const std::array<quint8, ElapsedShapeCount> shapes = makeShapes();
    return shapes;
}

} // namespace

quint8 ElapsedShapeAt(int index)
{
    return allShapes()[size_t(index)];
}

int ElapsedShapeIndex(quint8 shape)
{
    const auto& shapes = allShapes();
    const auto found = std::find(shapes.begin(), shapes.end(), shape);
    return found == shapes.end() ? -1 : int(found - shapes.begin());
}
