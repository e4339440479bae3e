#include "merge/Differences.h"

#include "source/SheetTable.h"
#include "source/TextForm.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>

namespace {

bool isEmptyValue(const CellValue& value, const MatchOptions& options)
{
    // An absent value is empty whatever its kind, while a number 0 is not. Text that normalizes to
    // nothing is empty only under normalize.
    if (value.isAbsent())
        return true;
    if (value.kind != ValueKind::Text)
        return false;
    return options.normalize ? NormalizeKey(value.text).isEmpty() : value.text.isEmpty();
}

QString comparedText(const CellValue& value, const MatchOptions& options)
{
    const QString text = textForm(value);
    return options.normalize ? NormalizeKey(text) : text;
}

double numberOrZero(const CellValue& value)
{
    // A field of kind Number can still hold a cell of another kind; such a cell adds nothing to
    // the sums.
    return value.kind == ValueKind::Number ? value.number : 0.0;
}

} // namespace

std::vector<FieldPair> PairFields(const SheetTable& first, const SheetTable& second,
                                  const QList<QPair<QString, QString>>& keyFields)
{
    std::vector<bool> firstPaired(size_t(first.FieldCount()), false);
    std::vector<bool> secondPaired(size_t(second.FieldCount()), false);
    std::vector<FieldPair> pairs;
    const auto pair = [&](int f, int s) {
        // Refuses a field missing on either side and a field already taken, so whichever pair is
        // offered first wins.
        if (f < 0 || s < 0 || firstPaired[size_t(f)] || secondPaired[size_t(s)])
            return;
        firstPaired[size_t(f)] = secondPaired[size_t(s)] = true;
        pairs.push_back({f, s});
    };
    // Key pairs go first to claim their fields. If 工号 is keyed to 编号 and the first sheet also has
    // its own 编号, that field finds its namesake taken and stays unpaired.
    for (const auto& [firstName, secondName] : keyFields)
        pair(first.FieldIndex(firstName), second.FieldIndex(secondName));
    for (int f = 0; f < first.FieldCount(); ++f)
        pair(f, second.FieldIndex(first.FieldName(f)));
    // Key pairs were added ahead of the others, so the sheet order has to be restored. No two
    // pairs share a first field, hence there are no ties.
    std::sort(pairs.begin(), pairs.end(),
              [](const FieldPair& a, const FieldPair& b) { return a.first < b.first; });
    return pairs;
}

bool ValuesDiffer(const CellValue& first, const CellValue& second, const MatchOptions& options)
{
    const bool firstEmpty = isEmptyValue(first, options);
    const bool secondEmpty = isEmptyValue(second, options);
    // Two empty cells agree and one empty cell differs from any filled one, so an empty cell
    // against 0 is a difference.
    if (firstEmpty || secondEmpty)
        return firstEmpty != secondEmpty;
    if (first.kind == ValueKind::Text && second.kind == ValueKind::Text && !options.normalize)
        return first.text != second.text;
    // Reached by mixed kinds too: the number 5 and the text "5" have the same text form and count
    // as equal.
    return comparedText(first, options) != comparedText(second, options);
}

DifferenceTally::DifferenceTally(const SheetTable& first, const SheetTable& second,
                                 std::vector<FieldPair> pairs)
    : m_pairs(std::move(pairs))
{
    for (const FieldPair& p : m_pairs) {
        MatchReport::FieldDifference difference;
        difference.first = first.FieldName(p.first);
        difference.second = second.FieldName(p.second);
        // One text field in the pair is enough to leave it without a sum; its rows are still
        // counted.
        difference.numeric = first.KindOf(p.first) == FieldKind::Number &&
                             second.KindOf(p.second) == FieldKind::Number;
        m_result.append(difference);
    }
}

void DifferenceTally::addDifference(size_t p, const CellValue& first, const CellValue& second)
{
    addChange(p, change(first, second));
}

double DifferenceTally::change(const CellValue& first, const CellValue& second)
{
    return numberOrZero(second) - numberOrZero(first);
}

void DifferenceTally::addChange(size_t p, double change)
{
    MatchReport::FieldDifference& difference = m_result[qsizetype(p)];
    ++difference.rows;
    if (difference.numeric)
        difference.sum += change;
}

namespace {
QString pairName(const MatchReport::FieldDifference& d)
{
    // The names are compared with their letter case, although fields are paired without it: "ID"
    // and "id" appear as "ID / id".
    return d.first == d.second ? d.first : QStringLiteral("%1 / %2").arg(d.first, d.second);
}
} // namespace

QStringList DifferenceLines(const MatchReport& report)
{
    if (!report.differencesMarked)
        return {};
    QStringList lines;
    lines << QStringLiteral("差异：匹配的 %1 行中有 %2 行两表的值不同")
                 .arg(report.matched)
                 .arg(report.differingRows);
    QStringList agreeing;
    for (const auto& d : report.differences) {
        // Agreeing pairs are held back, so that their single line can follow the differing ones.
        if (d.rows == 0) {
            agreeing << pairName(d);
            continue;
        }
        QString line = QStringLiteral("%1：%2 行不同").arg(pairName(d)).arg(d.rows);
        if (d.numeric)
            line += QStringLiteral("，合计差 %1").arg(numberText(d.sum));
        lines << line;
    }
    if (!agreeing.isEmpty())
        lines << QStringLiteral("相同：%1").arg(agreeing.join(QStringLiteral("、")));
    return lines;
}

QJsonArray DifferencesJson(const MatchReport& report)
{
    QJsonArray array;
    // Unlike the text lines, this keeps agreeing pairs in their place, with rows 0.
    for (const auto& d : report.differences) {
        QJsonObject pair{{QStringLiteral("first"), d.first},
                         {QStringLiteral("second"), d.second},
                         {QStringLiteral("rows"), d.rows}};
        if (d.numeric)
            pair[QStringLiteral("sum")] = d.sum;
        array.append(pair);
    }
    return array;
}
