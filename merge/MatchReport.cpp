#include "merge/MatchReport.h"

#include "merge/Differences.h"

#include "source/EngineError.h"
#include "source/HeaderRow.h"
#include "source/SheetTable.h"
#include "source/TextForm.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringList>

namespace {

QString comparedForm(const QString& key, const MatchOptions& options)
{
    return options.normalize && !IsNormalizedKey(key) ? NormalizeKey(key) : key;
}

int rowOf(const SheetTable& table, int record)
{
    return table.FirstSheetRow() + 1 + record;
}

std::vector<QString> keysOf(const SheetTable& table, const QString& keyField)
{
    const int field = table.FieldIndex(keyField);
    if (field < 0)
        throw EngineError(QStringLiteral("Field '%1' not found").arg(keyField));
    std::vector<QString> keys(size_t(table.RecordCount()));
    for (int r = 0; r < table.RecordCount(); ++r)
        keys[size_t(r)] = textForm(table.ValueOf(r, field));
    return keys;
}

double numberOf(const SheetTable& table, int record, int field)
{
    const CellValue& value = table.ValueOf(record, field);
    return value.kind == ValueKind::Number ? value.number : 0.0;
}

QString tableName(ReportedTable table)
{
    return table == ReportedTable::Merged ? QStringLiteral("合并表") : QStringLiteral("并列对比表");
}

QString sideName(int side)
{
    return side == 0 ? QStringLiteral("表一") : QStringLiteral("表二");
}

// A key as the text report shows it inside its quotes: characters that would break the line or
// not show at all are written as escapes, so that keys that look alike can be told apart.
QString shownKey(const QString& key)
{
    QString shown;
    shown.reserve(key.size());
    for (QChar c : key) {
        const char16_t u = c.unicode();
        if (u == u'\t')
            shown += QStringLiteral("\\t");
        else if (u == u'\n')
            shown += QStringLiteral("\\n");
        else if (u == u'\r')
            shown += QStringLiteral("\\r");
        else if (u < 0x20 || u == 0x7F || (u >= 0x200B && u <= 0x200F) || u == 0x2060 ||
                 u == 0xFEFF)
            shown += QStringLiteral("\\u") +
                     QString::number(uint(u), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString rowsText(const QList<int>& rows)
{
    QStringList numbers;
    numbers.reserve(rows.size());
    for (int row : rows)
        numbers << QString::number(row);
    return QStringLiteral("第 %1 行").arg(numbers.join(QStringLiteral("、")));
}

QJsonArray rowsJson(const QList<int>& rows)
{
    QJsonArray array;
    for (int row : rows)
        array.append(row);
    return array;
}

} // namespace

bool IsEmptyKey(const QString& key, const MatchOptions& options)
{
    return key.isEmpty() ||
           (options.normalize && !IsNormalizedKey(key) && NormalizeKey(key).isEmpty());
}

MatchReport BuildMatchReport(ReportedTable table, const QString& targetSheet,
                             const SheetTable& first, const SheetTable& second,
                             const QString& keyField, const MatchOptions& options,
                             const MatchOutcome& outcome)
{
    MatchReport report;
    report.table = table;
    report.targetSheet = targetSheet;
    report.firstSheet = first.SheetName();
    report.secondSheet = second.SheetName();
    report.keyField = keyField;
    report.options = options;
    if (HeaderMoved(first)) {
        report.firstHeaderRow = first.HeaderRow();
        report.firstHeaderRows = first.HeaderRowCount();
    }
    if (HeaderMoved(second)) {
        report.secondHeaderRow = second.HeaderRow();
        report.secondHeaderRows = second.HeaderRowCount();
    }
    report.firstRecords = first.RecordCount();
    report.secondRecords = second.RecordCount();
    report.firstOnly = int(outcome.firstOnlyRecords.size());
    report.secondOnly = int(outcome.secondOnlyRecords.size());
    report.secondOnlyWritten = outcome.secondOnlyWritten;

    const std::vector<QString> firstKeys = keysOf(first, keyField);
    const std::vector<QString> secondKeys = keysOf(second, keyField);
    const size_t n1 = firstKeys.size(), n2 = secondKeys.size();
    auto locatedFor = [&](size_t r) {
        return r < outcome.locatedFor.size() ? outcome.locatedFor[r] : -1;
    };

    std::vector<int> usesOfSecond(n2, 0);
    for (size_t r = 0; r < n1; ++r)
        if (const int s = locatedFor(r); s >= 0) {
            ++usesOfSecond[size_t(s)];
            ++report.matched;
        }
    std::vector<bool> firstOnly(n1, false), secondOnly(n2, false);
    for (int r : outcome.firstOnlyRecords)
        firstOnly[size_t(r)] = true;
    for (int s : outcome.secondOnlyRecords)
        secondOnly[size_t(s)] = true;

    for (size_t r = 0; r < n1; ++r)
        if (locatedFor(r) < 0 && IsEmptyKey(firstKeys[r], options))
            report.firstEmptyKeyRows << rowOf(first, int(r));
    for (size_t s = 0; s < n2; ++s)
        if (usesOfSecond[s] == 0 && IsEmptyKey(secondKeys[s], options))
            report.secondEmptyKeyRows << rowOf(second, int(s));

    // Second-sheet records grouped by the key as compared, groups numbered in the order of
    // their first record. A match always lands on the first record of a group, so the others
    // show in no block unless they are second-only themselves.
    std::vector<int> groupOf(n2, -1), groupSize;
    {
        QHash<QString, int> groupOfKey;
        groupOfKey.reserve(qsizetype(n2));
        for (size_t s = 0; s < n2; ++s) {
            if (IsEmptyKey(secondKeys[s], options))
                continue;
            const QString key = comparedForm(secondKeys[s], options);
            const auto it = groupOfKey.constFind(key);
            const int group = it != groupOfKey.constEnd() ? *it : int(groupSize.size());
            if (group == int(groupSize.size())) {
                groupOfKey.insert(key, group);
                groupSize.push_back(0);
            }
            groupOf[s] = group;
            ++groupSize[size_t(group)];
        }
    }
    std::vector<int> sharedAt(groupSize.size(), -1);
    QList<MatchReport::SharedKey> shared;
    for (size_t s = 0; s < n2; ++s) {
        const int group = groupOf[s];
        if (group < 0 || groupSize[size_t(group)] < 2)
            continue;
        int& at = sharedAt[size_t(group)];
        if (at < 0) {
            at = int(shared.size());
            shared.append({secondKeys[s], {}, 0});
        }
        shared[at].rows << rowOf(second, int(s));
        if (usesOfSecond[s] > 0 && shared[at].usedRow == 0)
            shared[at].usedRow = rowOf(second, int(s));
    }
    std::vector<bool> explained(n2, false);
    for (const MatchReport::SharedKey& key : shared) {
        if (key.usedRow == 0)
            continue;
        report.sharedKeys << key;
        for (int row : key.rows)
            explained[size_t(row - second.FirstSheetRow() - 1)] = true;
    }

    // Other kinds than text are found by equal value ("5.0" finds 5): no prefix at work.
    const bool textKeys = second.KindOf(second.FieldIndex(keyField)) == FieldKind::Text;
    if (textKeys) {
        for (size_t r = 0; r < n1; ++r) {
            const int s = locatedFor(r);
            if (s >= 0 &&
                comparedForm(firstKeys[r], options) != comparedForm(secondKeys[size_t(s)], options))
                report.prefixMatches << MatchReport::PrefixMatch{
                    firstKeys[r], rowOf(first, int(r)), secondKeys[size_t(s)], rowOf(second, s)};
        }
    }

    if (!options.normalize) {
        // Two keys that normalize alike but differ are not both in normal form. The second
        // sheet's keys that are not, by their normal form (few, as a rule); one that is comes
        // from the table's own search.
        QHash<QString, QList<QPair<QString, int>>> unnormalSecond;
        for (size_t s = 0; s < n2; ++s) {
            if (IsNormalizedKey(secondKeys[s]))
                continue;
            const QString normalized = NormalizeKey(secondKeys[s]);
            if (normalized.isEmpty())
                continue;
            auto& texts = unnormalSecond[normalized];
            const bool known = std::any_of(texts.begin(), texts.end(),
                                           [&](const auto& t) { return t.first == secondKeys[s]; });
            if (!known)
                texts.append({secondKeys[s], int(s)});
        }
        QSet<QPair<QString, QString>> hinted;
        QList<QPair<QString, int>> candidates;
        for (size_t r = 0; r < n1; ++r) {
            const QString& key = firstKeys[r];
            const bool normal = IsNormalizedKey(key);
            if (normal && unnormalSecond.isEmpty())
                continue;
            const QString normalized = normal ? key : NormalizeKey(key);
            if (normalized.isEmpty())
                continue;
            const int s = locatedFor(r);
            const QString matchedKey = s >= 0 ? secondKeys[size_t(s)] : QString();
            if (s >= 0 && matchedKey == key)
                continue;
            candidates = unnormalSecond.value(normalized);
            if (!normal) {
                const int equal = second.FindKey(keyField, normalized, {true, false});
                if (equal >= 0)
                    candidates.append({secondKeys[size_t(equal)], equal});
            }
            for (const auto& [text, record] : candidates) {
                if (text == key || (s >= 0 && text == matchedKey) || hinted.contains({key, text}))
                    continue;
                hinted.insert({key, text});
                report.normalizeHints << MatchReport::NormalizeHint{key, rowOf(first, int(r)), text,
                                                                    rowOf(second, record)};
            }
        }
    }

    // A second-sheet key found in the first sheet (so not second-only) that no first-sheet key
    // found in turn: "张三" finds "张三丰", but "张三丰" finds nothing.
    for (size_t s = 0; s < n2; ++s)
        if (usesOfSecond[s] == 0 && !secondOnly[s] && !explained[s] &&
            !IsEmptyKey(secondKeys[s], options))
            report.secondUnmatchedRows << rowOf(second, int(s));

    for (int side : {0, 1}) {
        const SheetTable& sheet = side == 0 ? first : second;
        for (int f = 0; f < sheet.FieldCount(); ++f) {
            if (sheet.KindOf(f) != FieldKind::Number)
                continue;
            // Long double keeps the sums of many cents exact to the last digit shown.
            long double whole = 0, matched = 0, only = 0, notWritten = 0;
            for (int r = 0; r < sheet.RecordCount(); ++r) {
                const double value = numberOf(sheet, r, f);
                whole += value;
                if (side == 0) {
                    if (locatedFor(size_t(r)) >= 0)
                        matched += value;
                    else if (firstOnly[size_t(r)])
                        only += value;
                    else
                        notWritten += value;
                } else {
                    // A record matched by several first-sheet records stands in several rows.
                    matched += value * usesOfSecond[size_t(r)];
                    if (secondOnly[size_t(r)])
                        only += value;
                    else if (usesOfSecond[size_t(r)] == 0)
                        notWritten += value;
                }
            }
            report.totals << MatchReport::FieldTotal{side,          sheet.FieldName(f),
                                                     double(whole), double(matched),
                                                     double(only),  double(notWritten)};
        }
    }
    return report;
}

QString MatchReportText(const MatchReport& report)
{
    QStringList lines;
    lines
        << QStringLiteral("%1匹配报告（写入 %2）").arg(tableName(report.table), report.targetSheet);
    lines << QStringLiteral("表一：%1（%2 条记录）；表二：%3（%4 条记录）；关联字段：%5")
                 .arg(report.firstSheet)
                 .arg(report.firstRecords)
                 .arg(report.secondSheet)
                 .arg(report.secondRecords)
                 .arg(report.keyField);
    // Rows below are the input sheets' own; a header elsewhere than row 1 says where they start.
    QStringList headers;
    if (report.firstHeaderRow > 0)
        headers << QStringLiteral("表一的表头在%1")
                       .arg(HeaderRowsText(report.firstHeaderRow, report.firstHeaderRows));
    if (report.secondHeaderRow > 0)
        headers << QStringLiteral("表二的表头在%1")
                       .arg(HeaderRowsText(report.secondHeaderRow, report.secondHeaderRows));
    if (!headers.isEmpty())
        lines << headers.join(QStringLiteral("；"));
    lines << QStringLiteral("匹配方式：%1；%2")
                 .arg(report.options.exact ? QStringLiteral("精确匹配")
                                           : QStringLiteral("前缀匹配"),
                      report.options.normalize ? QStringLiteral("忽略空格和全半角")
                                               : QStringLiteral("不忽略空格和全半角"));
    lines << QStringLiteral("匹配 %1 条；表一独有 %2 条；表二独有 %3 条%4")
                 .arg(report.matched)
                 .arg(report.firstOnly)
                 .arg(report.secondOnly)
                 .arg(report.secondOnlyWritten ? QString() : QStringLiteral("（未写出）"));
    const QList<int>* emptyRows[] = {&report.firstEmptyKeyRows, &report.secondEmptyKeyRows};
    for (int side : {0, 1})
        if (!emptyRows[side]->isEmpty())
            lines << QStringLiteral("%1关联字段为空、未参与匹配的记录 %2 条：%3")
                         .arg(sideName(side))
                         .arg(emptyRows[side]->size())
                         .arg(rowsText(*emptyRows[side]));
    for (const auto& shared : report.sharedKeys)
        lines << QStringLiteral("表二%1的关联字段都是“%2”，匹配只用了第 %3 行")
                     .arg(rowsText(shared.rows), shownKey(shared.key))
                     .arg(shared.usedRow);
    for (const auto& prefix : report.prefixMatches)
        lines << QStringLiteral("前缀匹配：“%1”（表一第 %2 行）→“%3”（表二第 %4 行）")
                     .arg(shownKey(prefix.firstKey))
                     .arg(prefix.firstRow)
                     .arg(shownKey(prefix.secondKey))
                     .arg(prefix.secondRow);
    for (const auto& hint : report.normalizeHints)
        lines << QStringLiteral("提示：“%1”（表一第 %2 行）与“%3”（表二第 %4 行）"
                                "勾选“忽略空格和全半角”后会匹配")
                     .arg(shownKey(hint.firstKey))
                     .arg(hint.firstRow)
                     .arg(shownKey(hint.secondKey))
                     .arg(hint.secondRow);
    if (!report.secondUnmatchedRows.isEmpty())
        lines << QStringLiteral("表二有 %1 条记录未写入任何部分（其关联字段在表一中能找到，"
                                "表一却没有记录匹配到它们）：%2")
                     .arg(report.secondUnmatchedRows.size())
                     .arg(rowsText(report.secondUnmatchedRows));
    if (report.firstEmptyKeyRows.isEmpty() && report.secondEmptyKeyRows.isEmpty() &&
        report.sharedKeys.isEmpty() && report.prefixMatches.isEmpty() &&
        report.normalizeHints.isEmpty() && report.secondUnmatchedRows.isEmpty())
        lines << QStringLiteral("没有需要留意的关联字段。");
    for (const auto& total : report.totals) {
        const bool onlyWritten = total.side == 0 || report.secondOnlyWritten;
        lines << QStringLiteral("%1“%2”合计：全表 %3；匹配 %4；%1独有 %5%6；未写出 %7")
                     .arg(sideName(total.side), total.field, numberText(total.sheet),
                          numberText(total.matched), numberText(total.only),
                          onlyWritten ? QString() : QStringLiteral("（未写出）"),
                          numberText(total.notWritten));
    }
    lines << DifferenceLines(report);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString MatchReportSummary(const MatchReport& report)
{
    QString line = QStringLiteral("%1：匹配 %2 条，表一独有 %3 条，表二独有 %4 条")
                       .arg(tableName(report.table))
                       .arg(report.matched)
                       .arg(report.firstOnly)
                       .arg(report.secondOnly);
    const int empty = int(report.firstEmptyKeyRows.size() + report.secondEmptyKeyRows.size());
    const std::pair<int, QString> notes[] = {
        {empty, QStringLiteral("关联字段为空 %1 条")},
        {int(report.sharedKeys.size()), QStringLiteral("表二关联字段重复 %1 个")},
        {int(report.prefixMatches.size()), QStringLiteral("前缀匹配 %1 条")},
        {int(report.normalizeHints.size()), QStringLiteral("空格或全半角不同 %1 处")},
        {int(report.secondUnmatchedRows.size()), QStringLiteral("表二未写出 %1 条")},
    };
    bool noted = false;
    for (const auto& [count, text] : notes) {
        if (count == 0)
            continue;
        line += QStringLiteral("，") + text.arg(count);
        noted = true;
    }
    const int differingRows = report.differingRows;
    if (differingRows > 0)
        line += QStringLiteral("，%1 行有差异").arg(differingRows);
    if (noted)
        line += QStringLiteral("（详见“匹配报告”）");
    return line;
}

QJsonObject MatchReportJson(const MatchReport& report)
{
    QJsonObject json;
    json[QStringLiteral("table")] = report.table == ReportedTable::Merged
                                        ? QStringLiteral("merged")
                                        : QStringLiteral("comparison");
    json[QStringLiteral("targetSheet")] = report.targetSheet;
    json[QStringLiteral("firstSheet")] = report.firstSheet;
    json[QStringLiteral("secondSheet")] = report.secondSheet;
    json[QStringLiteral("keyField")] = report.keyField;
    json[QStringLiteral("exact")] = report.options.exact;
    json[QStringLiteral("normalize")] = report.options.normalize;
    json[QStringLiteral("firstRecords")] = report.firstRecords;
    json[QStringLiteral("secondRecords")] = report.secondRecords;
    if (report.firstHeaderRow > 0)
        json[QStringLiteral("firstHeaderRow")] = report.firstHeaderRow;
    if (report.secondHeaderRow > 0)
        json[QStringLiteral("secondHeaderRow")] = report.secondHeaderRow;
    json[QStringLiteral("matched")] = report.matched;
    json[QStringLiteral("firstOnly")] = report.firstOnly;
    json[QStringLiteral("secondOnly")] = report.secondOnly;
    json[QStringLiteral("secondOnlyWritten")] = report.secondOnlyWritten;
    json[QStringLiteral("firstEmptyKeyRows")] = rowsJson(report.firstEmptyKeyRows);
    json[QStringLiteral("secondEmptyKeyRows")] = rowsJson(report.secondEmptyKeyRows);
    QJsonArray shared;
    for (const auto& s : report.sharedKeys)
        shared.append(QJsonObject{{QStringLiteral("key"), s.key},
                                  {QStringLiteral("rows"), rowsJson(s.rows)},
                                  {QStringLiteral("usedRow"), s.usedRow}});
    json[QStringLiteral("sharedKeys")] = shared;
    auto pairs = [](const auto& list) {
        QJsonArray array;
        for (const auto& p : list)
            array.append(QJsonObject{{QStringLiteral("firstKey"), p.firstKey},
                                     {QStringLiteral("firstRow"), p.firstRow},
                                     {QStringLiteral("secondKey"), p.secondKey},
                                     {QStringLiteral("secondRow"), p.secondRow}});
        return array;
    };
    json[QStringLiteral("prefixMatches")] = pairs(report.prefixMatches);
    json[QStringLiteral("normalizeHints")] = pairs(report.normalizeHints);
    json[QStringLiteral("secondUnmatchedRows")] = rowsJson(report.secondUnmatchedRows);
    QJsonArray totals;
    for (const auto& t : report.totals)
        totals.append(QJsonObject{{QStringLiteral("sheet"), t.side == 0 ? QStringLiteral("first")
                                                                        : QStringLiteral("second")},
                                  {QStringLiteral("field"), t.field},
                                  {QStringLiteral("total"), t.sheet},
                                  {QStringLiteral("matched"), t.matched},
                                  {QStringLiteral("only"), t.only},
                                  {QStringLiteral("notWritten"), t.notWritten}});
    json[QStringLiteral("totals")] = totals;
    if (report.differencesMarked)
        json[QStringLiteral("differences")] = DifferencesJson(report);
    return json;
}

QString MatchReportsText(const QList<MatchReport>& reports)
{
    QStringList texts;
    for (const MatchReport& report : reports)
        texts << MatchReportText(report);
    return texts.join(QLatin1Char('\n'));
}

QByteArray MatchReportsJson(const QList<MatchReport>& reports)
{
    QJsonArray array;
    for (const MatchReport& report : reports)
        array.append(MatchReportJson(report));
    return QJsonDocument(QJsonObject{{QStringLiteral("reports"), array}})
        .toJson(QJsonDocument::Indented);
}
