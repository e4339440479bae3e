#include "merge/MatchReport.h"

#include "merge/Differences.h"
#include "merge/MergeInput.h"

#include "source/EngineError.h"
#include "source/HeaderRow.h"
#include "source/RunOnThreads.h"
#include "source/SheetTable.h"
#include "source/TextForm.h"
#include "source/WorkThread.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <array>
#include <future>
#include <optional>
#include <system_error>

namespace {

int rowOf(const SheetTable& table, int record)
{
    // Record 0 is the row after FirstSheetRow: with FirstSheetRow 1, record 0 is row 2 and record
    // 6 is row 8. addSharedKeys turns this formula round, so the two must change together.
    return table.FirstSheetRow() + 1 + record;
}

// The keys of one table as the report shows them. A key that is one text of the table is
// read in place: copying every key costs more than every pass over them together, the more
// so on threads whose memory is new.
struct KeyTexts
{
    std::vector<QStringView> views;
    std::vector<QString> owned; // the keys that are no stored text, where views look
};

KeyTexts keysOf(const TableKey& key)
{
    const SheetTable& table = key.table();
    const size_t records = size_t(table.RecordCount());
    KeyTexts keys;
    keys.views.resize(records);
    const auto own = [&](size_t r) {
        if (keys.owned.empty())
            keys.owned.resize(records);
        keys.owned[r] = key.Text(int(r));
        keys.views[r] = keys.owned[r];
    };
    for (size_t r = 0; r < records; ++r) {
        if (key.IsComposite()) {
            own(r);
            continue;
        }
        const CellValueView value = table.ViewOf(int(r), key.SingleField());
        if (holdsText(value.kind))
            keys.views[r] = value.text;
        else if (value.kind != ValueKind::Absent)
            own(r);
    }
    return keys;
}

double numberOf(const SheetTable& table, int record, int field)
{
    const CellValueView value = table.ViewOf(record, field);
    return value.kind == ValueKind::Number ? value.number : 0.0;
}

QString tableName(ReportedTable table)
{
    return table == ReportedTable::Merged ? QStringLiteral("合并表") : QStringLiteral("并列对比表");
}

QString sideName(Side side)
{
    return side == FirstSide ? QStringLiteral("表一") : QStringLiteral("表二");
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

// "2、8、9": the rows of a report line; "2、8、9……（共 500 行，只列出前 20 行）" when some
// were left out.
QString compactRows(const CappedList<int>& rows)
{
    QStringList numbers;
    numbers.reserve(rows.items().size());
    for (int row : rows)
        numbers << QString::number(row);
    QString text = numbers.join(QStringLiteral("、"));
    if (rows.isCut())
        text += QStringLiteral("……（共 %1 行，只列出前 %2 行）")
                    .arg(rows.size())
                    .arg(rows.items().size());
    return text;
}

QString rowsText(const CappedList<int>& rows)
{
    if (rows.isCut())
        return QStringLiteral("第 %1").arg(compactRows(rows));
    return QStringLiteral("第 %1 行").arg(compactRows(rows));
}

// After the lines of a list that was cut: how many there are in all.
template <typename T>
void addCutNote(QStringList& lines, const CappedList<T>& list, const QString& what,
                const QString& unit)
{
    if (list.isCut())
        lines << QStringLiteral("%1共 %2 %3，以上只列出前 %4 %3")
                     .arg(what)
                     .arg(list.size())
                     .arg(unit)
                     .arg(list.items().size());
}

// The key as compared under the normalizing option, without a copy when it is already so.
QString normalForm(const QString& key)
{
    return IsNormalizedKey(key) ? key : NormalizeKey(key);
}

// The same for a key read in place: the key itself, or its normal form made in `room`.
QStringView normalForm(QStringView key, QString& room)
{
    if (IsNormalizedKey(key))
        return key;
    room = NormalizeKey(key.toString());
    return room;
}

QJsonArray rowsJson(const CappedList<int>& rows)
{
    QJsonArray array;
    for (int row : rows)
        array.append(row);
    return array;
}

} // namespace

bool IsEmptyKey(QStringView key, const MatchOptions& options)
{
    return key.isEmpty() ||
           (options.normalize && !IsNormalizedKey(key) && NormalizeKey(key.toString()).isEmpty());
}

namespace {

// What every section of the report reads: the keys of both sheets and where each record went.
// Nothing of it changes once it is made, so the sections read it from threads of their own.
struct ReportContext
{
    ReportContext(const SheetTable& firstTable, const SheetTable& secondTable, const KeyFields& key,
                  const MatchOptions& matchOptions, const MatchOutcome& matchOutcome)
        : first(firstTable), second(secondTable), options(matchOptions), outcome(matchOutcome),
          firstKey(firstTable, key.first), secondKey(secondTable, key.second)
    {
        firstTexts = keysOf(firstKey);
        secondTexts = keysOf(secondKey);
        usesOfSecond.assign(secondKeys.size(), 0);
        firstOnly.assign(firstKeys.size(), false);
        secondOnly.assign(secondKeys.size(), false);
        for (size_t r = 0; r < firstKeys.size(); ++r)
            if (const int s = located(r); s >= 0)
                ++usesOfSecond[size_t(s)];
        for (int r : outcome.firstOnlyRecords)
            firstOnly[size_t(r)] = true;
        for (int s : outcome.secondOnlyRecords)
            secondOnly[size_t(s)] = true;
    }
    int located(size_t firstRecord) const
    {
        return firstRecord < outcome.locatedFor.size() ? outcome.locatedFor[firstRecord] : -1;
    }
    int firstRow(size_t r) const { return rowOf(first, int(r)); }
    int secondRow(size_t s) const { return rowOf(second, int(s)); }
    const TableKey& key(Side side) const { return side == FirstSide ? firstKey : secondKey; }
    const std::vector<QStringView>& keys(Side side) const
    {
        return side == FirstSide ? firstKeys : secondKeys;
    }
    // A key as the report's entries keep it.
    QString keyText(Side side, size_t record) const { return keys(side)[record].toString(); }
    // As TableKey::ComparedForm and IsEmpty under the report's options, from the keys already
    // read; a form that is not the key itself is made in `room`.
    QStringView comparedForm(Side side, size_t record, QString& room) const
    {
        if (key(side).IsComposite()) {
            room = key(side).ComparedForm(int(record), options);
            return room;
        }
        const QStringView text = keys(side)[record];
        return options.normalize ? normalForm(text, room) : text;
    }
    // Whether a first-sheet and a second-sheet record have equal keys as compared.
    bool comparedAlike(size_t firstRecord, size_t secondRecord) const
    {
        QString firstRoom, secondRoom;
        return comparedForm(FirstSide, firstRecord, firstRoom) ==
               comparedForm(SecondSide, secondRecord, secondRoom);
    }
    bool isEmpty(Side side, size_t record) const
    {
        if (key(side).IsComposite())
            return key(side).IsEmpty(int(record), options);
        return IsEmptyKey(keys(side)[record], options);
    }

    const SheetTable& first;
    const SheetTable& second;
    const MatchOptions& options;
    const MatchOutcome& outcome;
    const TableKey firstKey;
    const TableKey secondKey;
    KeyTexts firstTexts, secondTexts;
    const std::vector<QStringView>& firstKeys = firstTexts.views;
    const std::vector<QStringView>& secondKeys = secondTexts.views;
    // Per second-sheet record, the number of matched rows that show it; 0 means that no match used
    // it.
    std::vector<int> usesOfSecond;
    // Per record, whether the outcome lists it as found only in its own sheet. Whether the second
    // list was also written to the table is a separate question, answered by secondOnlyWritten.
    std::vector<bool> firstOnly, secondOnly;
};

// Records in groups of one key as compared, numbered in the order of their first record;
// -1 for an empty key.
struct KeyGroups
{
    // One entry per record: the number of its group.
    std::vector<int> groupOf;
    // One entry per group: how many records it has.
    std::vector<int> size;
};

KeyGroups groupByKey(const ReportContext& context, Side side)
{
    const size_t records = context.keys(side).size();
    KeyGroups groups;
    groups.groupOf.assign(records, -1);
    // Compared forms that are not the key as read are kept here, for the views into them.
    const bool asRead = !context.key(side).IsComposite() && !context.options.normalize;
    std::vector<QString> forms(asRead ? 0 : records);
    QString unused;
    QHash<QStringView, int> groupOfKey;
    groupOfKey.reserve(qsizetype(records));
    for (size_t r = 0; r < records; ++r) {
        if (context.isEmpty(side, r))
            continue;
        const QStringView key = context.comparedForm(side, r, asRead ? unused : forms[r]);
        // One look-up per key: a new one comes in as 0, then takes its group's number + 1.
        int& numbered = groupOfKey[key];
        if (numbered == 0) {
            groups.size.push_back(0);
            numbered = int(groups.size.size());
        }
        groups.groupOf[r] = numbered - 1;
        ++groups.size[size_t(numbered - 1)];
    }
    return groups;
}

// A row of the used range without any value (a blank row between records, or the rows up
// to a stray cell far below): no record, though the table counts it as one.
bool isBlankRecord(const SheetTable& table, int record)
{
    for (int f = 0; f < table.FieldCount(); ++f) {
        const CellValueView value = table.ViewOf(record, f);
        if (value.kind != ValueKind::Absent && !(holdsText(value.kind) && value.text.isEmpty()))
            return false;
    }
    return true;
}

// The empty keys, blank rows counted apart. A blank row has an empty key, so only records
// with an empty key are looked at.
void addEmptyKeys(MatchReport& report, const ReportContext& context)
{
    for (size_t r = 0; r < context.firstKeys.size(); ++r) {
        if (context.located(r) >= 0 || !context.isEmpty(FirstSide, r))
            continue;
        if (isBlankRecord(context.first, int(r)))
            ++report.firstBlankRows;
        else
            report.firstEmptyKeyRows << context.firstRow(r);
    }
    for (size_t s = 0; s < context.secondKeys.size(); ++s) {
        if (context.usesOfSecond[s] > 0 || !context.isEmpty(SecondSide, s))
            continue;
        if (isBlankRecord(context.second, int(s)))
            ++report.secondBlankRows;
        else
            report.secondEmptyKeyRows << context.secondRow(s);
    }
    report.firstRecords -= report.firstBlankRows;
    report.secondRecords -= report.secondBlankRows;
}

// Second-sheet keys that several records share, where a match used one of them. A match
// always lands on the first record of a group, so the others show in no block unless they
// are second-only themselves. Returns, per second-sheet record, whether a listed key
// explains why it stands in no block.
std::vector<bool> addSharedKeys(MatchReport& report, const ReportContext& context)
{
    const KeyGroups groups = groupByKey(context, SecondSide);
    std::vector<int> sharedAt(groups.size.size(), -1);
    QList<MatchReport::SharedKey> shared;
    for (size_t s = 0; s < context.secondKeys.size(); ++s) {
        const int group = groups.groupOf[s];
        if (group < 0 || groups.size[size_t(group)] < 2)
            continue;
        int& at = sharedAt[size_t(group)];
        if (at < 0) {
            at = int(shared.size());
            shared.append({context.keyText(SecondSide, s), {}, 0});
        }
        shared[at].rows << context.secondRow(s);
        if (context.usesOfSecond[s] > 0 && shared[at].usedRow == 0)
            shared[at].usedRow = context.secondRow(s);
    }
    std::vector<bool> explained(context.secondKeys.size(), false);
    for (const MatchReport::SharedKey& key : shared)
        if (key.usedRow != 0)
            report.sharedKeys << key;
    for (size_t s = 0; s < context.secondKeys.size(); ++s)
        if (const int group = groups.groupOf[s]; group >= 0 && sharedAt[size_t(group)] >= 0)
            explained[s] = shared[sharedAt[size_t(group)]].usedRow != 0;
    return explained;
}

// Second-sheet records that several matched rows show, and first-sheet keys that several
// records share: the same record written more than once, seen from either side.
void addReusedRecords(MatchReport& report, const ReportContext& context)
{
    std::vector<int> reusedAt(context.secondKeys.size(), -1);
    for (size_t s = 0; s < context.secondKeys.size(); ++s)
        if (context.usesOfSecond[s] > 1) {
            reusedAt[s] = int(report.reusedSecondRows.size());
            report.reusedSecondRows << MatchReport::ReusedRecord{
                context.secondRow(s), context.keyText(SecondSide, s), {}};
        }
    for (size_t r = 0; r < context.firstKeys.size(); ++r)
        if (const int s = context.located(r); s >= 0 && reusedAt[size_t(s)] >= 0)
            if (MatchReport::ReusedRecord* reused =
                    report.reusedSecondRows.kept(reusedAt[size_t(s)]))
                reused->firstRows << context.firstRow(r);

    // One key as compared always finds the same record, so a group is matched or
    // first-only as a whole.
    const KeyGroups groups = groupByKey(context, FirstSide);
    std::vector<int> sharedAt(groups.size.size(), -1);
    for (size_t r = 0; r < context.firstKeys.size(); ++r) {
        const int group = groups.groupOf[r];
        if (group < 0 || groups.size[size_t(group)] < 2)
            continue;
        int& at = sharedAt[size_t(group)];
        if (at < 0) {
            const int s = context.located(r);
            at = int(report.sharedFirstKeys.size());
            report.sharedFirstKeys << MatchReport::SharedFirstKey{
                context.keyText(FirstSide, r), {}, s >= 0 ? context.secondRow(size_t(s)) : 0};
        }
        if (MatchReport::SharedFirstKey* shared = report.sharedFirstKeys.kept(at))
            shared->rows << context.firstRow(r);
    }
}

void addPrefixMatches(MatchReport& report, const ReportContext& context)
{
    // Other kinds than text are found by equal value ("5.0" finds 5), and a key of several
    // fields is compared exactly: no prefix at work.
    const TableKey& secondKey = context.secondKey;
    if (secondKey.IsComposite() ||
        secondKey.table().KindOf(secondKey.SingleField()) != FieldKind::Text)
        return;
    std::vector<size_t> prefixRecords;
    std::vector<bool> alike(context.firstKeys.size(), false);
    for (size_t r = 0; r < context.firstKeys.size(); ++r) {
        const int s = context.located(r);
        if (s < 0)
            continue;
        if (context.comparedAlike(r, size_t(s)))
            alike[r] = true;
        else
            prefixRecords.push_back(r);
    }
    if (prefixRecords.empty())
        return;
    // The first-sheet records equal to the second-sheet records that a prefix found.
    std::vector<CappedList<int>> equalUsers(context.secondKeys.size());
    std::vector<bool> prefixFound(context.secondKeys.size(), false);
    for (size_t r : prefixRecords)
        prefixFound[size_t(context.located(r))] = true;
    for (size_t r = 0; r < context.firstKeys.size(); ++r)
        if (alike[r] && prefixFound[size_t(context.located(r))])
            equalUsers[size_t(context.located(r))] << context.firstRow(r);
    const bool secondOnlyShown = context.outcome.secondOnlyWritten;
    for (size_t r : prefixRecords) {
        const size_t s = size_t(context.located(r));
        report.prefixMatches << MatchReport::PrefixMatch{context.keyText(FirstSide, r),
                                                         context.firstRow(r),
                                                         context.keyText(SecondSide, s),
                                                         context.secondRow(s),
                                                         secondOnlyShown && context.secondOnly[s],
                                                         equalUsers[s]};
    }
}

// A key's forms for the hints, exact and as normalized: the key itself for one field; for
// several, each part in turn, so that only parts that differ in blanks or width make a key
// of several fields differ.
struct HintForms
{
    QString exact;
    QString normal;
    bool isNormal() const { return exact == normal; }
};

HintForms hintForms(const TableKey& key, const std::vector<QStringView>& shown, size_t record)
{
    if (!key.IsComposite()) {
        const QString text = shown[record].toString();
        return {text, normalForm(text)};
    }
    HintForms forms;
    for (const QString& part : key.Parts(int(record))) {
        const QString normal = normalForm(part);
        forms.exact += QString::number(part.size()) + QLatin1Char(':') + part;
        forms.normal += QString::number(normal.size()) + QLatin1Char(':') + normal;
    }
    return forms;
}

// Pairs of keys that normalize alike, are not equal and were not matched with each other.
// A key in normal form normalizes to itself, so two keys in normal form that differ still
// differ normalized: every pair has a key out of normal form. Only those keys, and the keys
// in normal form that they normalize to, are gathered, none on sheets of clean keys. One key
// as compared always finds the same record, so the pairs are counted per distinct first-sheet
// key against the distinct second-sheet keys of its normal form: linear in the records,
// however many pairs there are.
void addNormalizeHints(MatchReport& report, const ReportContext& context)
{
    if (context.options.normalize)
        return;
    const MatchOptions normalizing{context.options.exact, true};
    // A key that normalizing empties takes no part in matching, so it hints at nothing.
    const auto emptied = [&](const TableKey& key, size_t record, const QString& normalized) {
        return key.IsComposite() ? key.IsEmpty(int(record), normalizing) : normalized.isEmpty();
    };
    const TableKey& firstKey = context.firstKey;
    const TableKey& secondKey = context.secondKey;
    struct SecondText
    {
        QString form;
        int record;
    };
    // The second sheet's distinct keys out of normal form, by their normal form.
    QHash<QString, QList<SecondText>> abnormalByForm;
    QSet<QString> abnormalSeen;
    // Most keys are in normal form: a key of one field is looked at in place to tell.
    const auto inNormalForm = [](const TableKey& key, const std::vector<QStringView>& shown,
                                 size_t record) {
        return !key.IsComposite() && IsNormalizedKey(shown[record]);
    };
    for (size_t s = 0; s < context.secondKeys.size(); ++s) {
        if (inNormalForm(secondKey, context.secondKeys, s))
            continue;
        HintForms forms = hintForms(secondKey, context.secondKeys, s);
        if (forms.isNormal() || abnormalSeen.contains(forms.exact) ||
            emptied(secondKey, s, forms.normal))
            continue;
        abnormalSeen.insert(forms.exact);
        abnormalByForm[forms.normal].append({forms.exact, int(s)});
    }
    // The first sheet's distinct keys that can be in a pair, at their first records: those out
    // of normal form, and those in normal form that a second-sheet key normalizes to.
    struct Candidate
    {
        size_t record;
        HintForms forms;
    };
    std::vector<Candidate> candidates;
    QSet<QString> candidateSeen;
    for (size_t r = 0; r < context.firstKeys.size(); ++r) {
        if (inNormalForm(firstKey, context.firstKeys, r) &&
            (abnormalByForm.isEmpty() || !abnormalByForm.contains(context.keyText(FirstSide, r))))
            continue;
        HintForms forms = hintForms(firstKey, context.firstKeys, r);
        if ((forms.isNormal() && !abnormalByForm.contains(forms.exact)) ||
            candidateSeen.contains(forms.exact))
            continue;
        candidateSeen.insert(forms.exact);
        candidates.push_back({r, std::move(forms)});
    }
    if (candidates.empty())
        return;
    // The second sheet's keys in normal form that the candidates normalize to, at their
    // first records (-1 for none).
    QHash<QString, int> normalAt;
    for (const Candidate& candidate : candidates)
        normalAt.insert(candidate.forms.normal, -1);
    for (size_t s = 0; s < context.secondKeys.size(); ++s) {
        if (inNormalForm(secondKey, context.secondKeys, s) &&
            !normalAt.contains(context.keyText(SecondSide, s)))
            continue;
        const HintForms forms = hintForms(secondKey, context.secondKeys, s);
        if (!forms.isNormal())
            continue;
        const auto at = normalAt.find(forms.exact);
        if (at != normalAt.end() && *at < 0 && !emptied(secondKey, s, forms.normal))
            *at = int(s);
    }
    for (const Candidate& candidate : candidates) {
        const size_t r = candidate.record;
        const QString& form = candidate.forms.exact;
        const QString& normalized = candidate.forms.normal;
        if (emptied(firstKey, r, normalized))
            continue;
        // The distinct second-sheet keys of this normal form, in the order of their first
        // records: those out of normal form, and the one in it.
        const auto abnormal = abnormalByForm.constFind(normalized);
        const QList<SecondText> none;
        const QList<SecondText>& others = abnormal == abnormalByForm.cend() ? none : *abnormal;
        const int normalRecord = normalAt.value(normalized, -1);
        const qsizetype texts = others.size() + (normalRecord >= 0 ? 1 : 0);
        if (texts == 0)
            continue;
        const int s = context.located(r);
        const HintForms matched =
            s >= 0 ? hintForms(secondKey, context.secondKeys, size_t(s)) : HintForms();
        if (s >= 0 && matched.exact == form)
            continue;
        // Each form stands once in its list, and the key itself and the one it matched are
        // left out: the count needs no walk, and the walk stops at the examples' bound.
        const bool matchedAlike = s >= 0 && matched.normal == normalized;
        const bool inSecond =
            candidate.forms.isNormal() ? normalRecord >= 0 : abnormalSeen.contains(form);
        const qint64 pairs = texts - (inSecond ? 1 : 0) - (matchedAlike ? 1 : 0);
        bool normalTaken = normalRecord < 0;
        for (qsizetype next = 0; report.normalizeHints.size() < MatchReport::MaxNormalizeHints;) {
            const bool normalFirst =
                !normalTaken && (next == others.size() || others[next].record > normalRecord);
            if (!normalFirst && next == others.size())
                break;
            const SecondText other =
                normalFirst ? SecondText{normalized, normalRecord} : others[next++];
            normalTaken = normalTaken || normalFirst;
            if (other.form == form || (s >= 0 && other.form == matched.exact))
                continue;
            report.normalizeHints << MatchReport::NormalizeHint{
                context.keyText(FirstSide, r), context.firstRow(r),
                context.keyText(SecondSide, size_t(other.record)),
                context.secondRow(size_t(other.record))};
        }
        report.normalizeHintCount += pairs;
    }
}

// A second-sheet key found in the first sheet (so not second-only) that no first-sheet key
// found in turn: "张三" finds "张三丰", but "张三丰" finds nothing.
void addUnmatchedRecords(MatchReport& report, const ReportContext& context,
                         const std::vector<bool>& explained)
{
    for (size_t s = 0; s < context.secondKeys.size(); ++s)
        if (context.usesOfSecond[s] == 0 && !context.secondOnly[s] && !explained[s] &&
            !context.isEmpty(SecondSide, s))
            report.secondUnmatchedRows << context.secondRow(s);
}

bool isDoubleListed(const ReportContext& context, size_t secondRecord)
{
    return context.outcome.secondOnlyWritten && context.usesOfSecond[secondRecord] > 0 &&
           context.secondOnly[secondRecord];
}

void addDoubleListed(MatchReport& report, const ReportContext& context)
{
    for (size_t s = 0; s < context.secondKeys.size(); ++s)
        if (isDoubleListed(context, s))
            report.doubleListedRows << context.secondRow(s);
}

// The totals of one sheet's number fields, in field order.
QList<MatchReport::FieldTotal> totalsOf(const ReportContext& context, Side side)
{
    QList<MatchReport::FieldTotal> totals;
    const SheetTable& sheet = side == FirstSide ? context.first : context.second;
    const SheetTable& other = side == FirstSide ? context.second : context.first;
    const std::vector<FieldCopies>& copiesOf = context.outcome.fieldCopies[side];
    // Where each record stands in the table, the same for every field: read once.
    struct Placement
    {
        int matchedRows = 0;
        bool inOnlyBlock = false;
        bool doubleListed = false;
    };
    std::vector<Placement> placements(size_t(sheet.RecordCount()));
    for (size_t record = 0; record < placements.size(); ++record) {
        Placement& p = placements[record];
        if (side == FirstSide) {
            p.matchedRows = context.located(record) >= 0 ? 1 : 0;
            p.inOnlyBlock = context.firstOnly[record];
        } else {
            p.matchedRows = context.usesOfSecond[record];
            p.inOnlyBlock = context.outcome.secondOnlyWritten && context.secondOnly[record];
            p.doubleListed = isDoubleListed(context, record);
        }
    }
    for (int f = 0; f < sheet.FieldCount(); ++f) {
        if (sheet.KindOf(f) != FieldKind::Number)
            continue;
        const FieldCopies copies =
            size_t(f) < copiesOf.size() ? copiesOf[size_t(f)] : FieldCopies{};
        if (copies.inMatchedRow == 0 && copies.inOnlyRow == 0)
            continue; // the table shows it nowhere
        MatchReport::FieldTotal total;
        total.side = side;
        total.field = sheet.FieldName(f);
        if (copies.sharedColumnField >= 0)
            total.sharedColumnField = other.FieldName(copies.sharedColumnField);
        if (const std::span<const qint32> cents = sheet.Hundredths(f); !cents.empty()) {
            // Whole hundredths add up as integers, exactly: each sum is the decimal sum of the
            // values, rounded once. At most 2^20 records of less than 2^31 each stay far from
            // the end of 64 bits.
            qint64 whole = 0, matched = 0, only = 0, notWritten = 0;
            long double again = 0, doubleListed = 0;
            for (size_t r = 0; r < cents.size(); ++r) {
                const qint64 value = cents[r];
                const Placement& p = placements[r];
                const int inMatched = p.matchedRows * copies.inMatchedRow;
                const int shown = inMatched + (p.inOnlyBlock ? copies.inOnlyRow : 0);
                whole += value;
                matched += inMatched > 0 ? value : 0;
                only += inMatched <= 0 && shown > 0 ? value : 0;
                notWritten += shown <= 0 ? value : 0;
                // Rare, and added as below: value / 100 is the very number the cell holds.
                if (shown > 1 && value != 0)
                    again += (long double)(double(value) / 100.0) * (shown - 1);
                if (p.doubleListed && value != 0)
                    doubleListed += (long double)(double(value) / 100.0) * copies.inOnlyRow;
            }
            total.sheet = double(whole) / 100.0;
            total.matched = double(matched) / 100.0;
            total.only = double(only) / 100.0;
            total.notWritten = double(notWritten) / 100.0;
            total.writtenAgain = double(again);
            total.doubleListed = double(doubleListed);
            totals << total;
            continue;
        }
        // Long double keeps the sums of many cents exact to the last digit shown.
        long double whole = 0, matched = 0, only = 0, notWritten = 0, again = 0, doubleListed = 0;
        // The values are read a run at a time, so that the sums stay in registers while they
        // are added: a call between two additions would store them every time.
        constexpr int Run = 512;
        std::array<double, Run> values;
        for (int start = 0; start < sheet.RecordCount(); start += Run) {
            const int count = std::min(Run, sheet.RecordCount() - start);
            for (int i = 0; i < count; ++i)
                values[size_t(i)] = numberOf(sheet, start + i, f);
            for (int i = 0; i < count; ++i) {
                const double value = values[size_t(i)];
                // Adds nothing to any sum: no sum starts as, or comes to, a negative zero.
                if (value == 0)
                    continue;
                const Placement& p = placements[size_t(start + i)];
                const int inMatched = p.matchedRows * copies.inMatchedRow;
                const int shown = inMatched + (p.inOnlyBlock ? copies.inOnlyRow : 0);
                whole += value;
                if (inMatched > 0)
                    matched += value;
                else if (shown > 0)
                    only += value;
                else
                    notWritten += value;
                if (shown > 1)
                    again += (long double)value * (shown - 1);
                if (p.doubleListed)
                    doubleListed += (long double)value * copies.inOnlyRow;
            }
        }
        total.sheet = double(whole);
        total.matched = double(matched);
        total.only = double(only);
        total.notWritten = double(notWritten);
        total.writtenAgain = double(again);
        total.doubleListed = double(doubleListed);
        totals << total;
    }
    return totals;
}

} // namespace

MatchReport BuildMatchReport(ReportedTable table, const QString& targetSheet,
                             const SheetTable& first, const SheetTable& second,
                             const KeyFields& key, const MatchOptions& options,
                             const MatchOutcome& outcome)
{
    MatchReport report;
    report.table = table;
    report.targetSheet = targetSheet;
    report.firstSheet = first.SheetName();
    report.secondSheet = second.SheetName();
    report.keyField = JoinKeyFieldNames(key.first);
    report.secondKeyField = JoinKeyFieldNames(key.second);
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

    const ReportContext context(first, second, key, options, outcome);
    report.matched = MatchedCount(outcome);
    // Each pass fills parts of the report of its own from the context alone: they run side by
    // side on four threads, in shares of about the same length (the last two group one sheet's
    // keys each). Four leave processors to a generation writing its rows meanwhile.
    QList<MatchReport::FieldTotal> secondTotals;
    RunOnThreads(4, [&](size_t pass) {
        switch (pass) {
        case 0:
            report.totals = totalsOf(context, FirstSide);
            addPrefixMatches(report, context);
            addEmptyKeys(report, context);
            addDoubleListed(report, context);
            break;
        case 1:
            secondTotals = totalsOf(context, SecondSide);
            addNormalizeHints(report, context);
            break;
        case 2: {
            const std::vector<bool> explained = addSharedKeys(report, context);
            addUnmatchedRecords(report, context, explained);
            break;
        }
        default:
            addReusedRecords(report, context);
        }
    });
    report.totals << secondTotals;
    return report;
}

struct PendingMatchReport::State
{
    ReportedTable table;
    QString targetSheet;
    SheetTable first;
    SheetTable second;
    KeyFields key;
    MatchOptions options;
    MatchOutcome outcome;
    bool differencesMarked = false;
    QList<MatchReport::FieldDifference> differences;
    int differingRows = 0;
    // The build under way, on `builder`; waited for when it is taken, and before the tables
    // go.
    std::future<MatchReport> building;
    WorkThread builder;
    // Empty until get() is first called.
    std::optional<MatchReport> report;

    ~State()
    {
        if (builder.joinable())
            builder.join();
    }

    MatchReport build() const
    {
        return BuildMatchReport(table, targetSheet, first, second, key, options, outcome);
    }
};

PendingMatchReport::PendingMatchReport(ReportedTable table, const QString& targetSheet,
                                       SheetTable&& first, SheetTable&& second,
                                       const KeyFields& key, const MatchOptions& options,
                                       MatchOutcome&& outcome)
    : m_state(std::make_shared<State>())
{
    State& state = *m_state;
    state.table = table;
    state.targetSheet = targetSheet;
    state.first = std::move(first);
    state.second = std::move(second);
    state.key = key;
    state.options = options;
    state.outcome = std::move(outcome);
}

void PendingMatchReport::buildAlongside()
{
    if (!m_state || m_state->report || m_state->building.valid())
        return;
    try {
        auto task = std::make_shared<std::packaged_task<MatchReport()>>(
            [state = m_state.get()] { return state->build(); });
        std::future<MatchReport> building = task->get_future();
        m_state->builder = WorkThread([task] { (*task)(); });
        m_state->building = std::move(building);
    } catch (const std::system_error&) {
        // No room for a thread: the report is built when it is first taken.
    }
}

void PendingMatchReport::setDifferences(QList<MatchReport::FieldDifference> differences,
                                        int differingRows)
{
    if (!m_state)
        return;
    m_state->differencesMarked = true;
    m_state->differences = std::move(differences);
    m_state->differingRows = differingRows;
    if (m_state->report) {
        m_state->report->differencesMarked = true;
        m_state->report->differences = m_state->differences;
        m_state->report->differingRows = differingRows;
    }
}

const MatchReport& PendingMatchReport::get() const
{
    static const MatchReport none;
    if (!m_state)
        return none;
    State& state = *m_state;
    if (!state.report) {
        // A build that failed is not kept: the next use builds again, and tells why.
        if (state.builder.joinable())
            state.builder.join();
        MatchReport report = state.building.valid() ? state.building.get() : state.build();
        if (state.differencesMarked) {
            report.differencesMarked = true;
            report.differences = state.differences;
            report.differingRows = state.differingRows;
        }
        state.report = std::move(report);
        // Built once: the tables are no longer needed.
        state.first.Close();
        state.second.Close();
    }
    return *state.report;
}

namespace {

// "其中 1 条同时列为表二独有，合计多算 800": the second-sheet records written twice and what
// they add to the totals a second time, by field when several number fields show them.
QString doubleListedText(const MatchReport& report)
{
    if (report.doubleListedRows.isEmpty())
        return {};
    QStringList amounts;
    QString amount;
    for (const MatchReport::FieldTotal& total : report.totals)
        if (total.side == SecondSide && total.doubleListed != 0) {
            amount = numberText(total.doubleListed);
            amounts << QStringLiteral("%1 %2").arg(total.field, amount);
        }
    QString text = QStringLiteral("其中 %1 条同时列为表二独有").arg(report.doubleListedRows.size());
    if (amounts.size() == 1)
        text += QStringLiteral("，合计多算 %1").arg(amount);
    else if (!amounts.isEmpty())
        text += QStringLiteral("，合计多算 %1").arg(amounts.join(QStringLiteral("、")));
    return text;
}

// The note after the count of prefix matches, in brackets; empty without such records.
QString doubleListedNote(const MatchReport& report)
{
    const QString text = doubleListedText(report);
    return text.isEmpty() ? text : QStringLiteral("（%1）").arg(text);
}

// The things that want a look, by kind, for the verdict ("关联字段为空 2 条"…), kinds with
// none left out; `total` their number.
QStringList findings(const MatchReport& report, qint64* total = nullptr)
{
    const std::pair<qint64, QString> kinds[] = {
        {report.firstEmptyKeyRows.size() + report.secondEmptyKeyRows.size(),
         QStringLiteral("关联字段为空 %1 条")},
        {report.sharedKeys.size(), QStringLiteral("表二关联字段重复 %1 个")},
        {report.reusedSecondRows.size(), QStringLiteral("表二记录被多行使用 %1 条")},
        {report.sharedFirstKeys.size(), QStringLiteral("表一关联字段重复 %1 个")},
        {report.prefixMatches.size(), QStringLiteral("前缀匹配 %1 条") + doubleListedNote(report)},
        {report.normalizeHintCount, QStringLiteral("空格或全半角不同 %1 处")},
        {report.secondUnmatchedRows.size(), QStringLiteral("表二未写出 %1 条")},
    };
    QStringList found;
    qint64 sum = 0;
    for (const auto& [count, text] : kinds)
        if (count > 0) {
            found << text.arg(count);
            sum += count;
        }
    if (total)
        *total = sum;
    return found;
}

QStringList headLines(const MatchReport& report)
{
    QStringList lines;
    lines
        << QStringLiteral("%1匹配报告（写入 %2）").arg(tableName(report.table), report.targetSheet);
    lines << MatchReportVerdict(report);
    lines << QStringLiteral("表一：%1（%2 条记录）；表二：%3（%4 条记录）；关联字段：%5%6")
                 .arg(report.firstSheet)
                 .arg(report.firstRecords)
                 .arg(report.secondSheet)
                 .arg(report.secondRecords)
                 .arg(report.keyField,
                      report.secondKeyField == report.keyField
                          ? QString()
                          : QStringLiteral("（表二：%1）").arg(report.secondKeyField));
    QStringList blanks;
    if (report.firstBlankRows > 0)
        blanks << QStringLiteral("表一 %1 行").arg(report.firstBlankRows);
    if (report.secondBlankRows > 0)
        blanks << QStringLiteral("表二 %1 行").arg(report.secondBlankRows);
    if (!blanks.isEmpty())
        lines << QStringLiteral("没有任何值的行不算记录，已跳过：%1")
                     .arg(blanks.join(QStringLiteral("；")));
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
    return lines;
}

QStringList keyLines(const MatchReport& report)
{
    QStringList lines;
    const CappedList<int>* emptyRows[] = {&report.firstEmptyKeyRows, &report.secondEmptyKeyRows};
    for (Side side : {FirstSide, SecondSide})
        if (!emptyRows[side]->isEmpty())
            lines << QStringLiteral("%1关联字段为空、未参与匹配的记录 %2 条：%3")
                         .arg(sideName(side))
                         .arg(emptyRows[side]->size())
                         .arg(rowsText(*emptyRows[side]));
    for (const auto& shared : report.sharedKeys)
        lines << QStringLiteral("表二%1的关联字段都是“%2”，匹配只用了第 %3 行")
                     .arg(rowsText(shared.rows), shownKey(shared.key))
                     .arg(shared.usedRow);
    addCutNote(lines, report.sharedKeys, QStringLiteral("表二关联字段重复"), QStringLiteral("个"));
    for (const auto& reused : report.reusedSecondRows)
        lines << QStringLiteral("表二第%1行（%2）被表一第%3行使用")
                     .arg(reused.row)
                     .arg(shownKey(reused.key), compactRows(reused.firstRows));
    addCutNote(lines, report.reusedSecondRows, QStringLiteral("被多行使用的表二记录"),
               QStringLiteral("条"));
    for (const auto& shared : report.sharedFirstKeys)
        lines << (shared.secondRow > 0
                      ? QStringLiteral("表一%1的关联字段都是“%2”，都写入了表二第 %3 行的值")
                            .arg(rowsText(shared.rows), shownKey(shared.key))
                            .arg(shared.secondRow)
                      : QStringLiteral("表一%1的关联字段都是“%2”，表二没有与之匹配的记录")
                            .arg(rowsText(shared.rows), shownKey(shared.key)));
    addCutNote(lines, report.sharedFirstKeys, QStringLiteral("表一关联字段重复"),
               QStringLiteral("个"));
    for (const auto& prefix : report.prefixMatches) {
        QString line = QStringLiteral("前缀匹配：“%1”（表一第 %2 行）→“%3”（表二第 %4 行）")
                           .arg(shownKey(prefix.firstKey))
                           .arg(prefix.firstRow)
                           .arg(shownKey(prefix.secondKey))
                           .arg(prefix.secondRow);
        if (prefix.alsoSecondOnly)
            line += QStringLiteral("，“%1”另列为表二独有").arg(shownKey(prefix.secondKey));
        if (!prefix.equalFirstRows.isEmpty())
            line += QStringLiteral("，“%1”又与表一%2的关联字段相等")
                        .arg(shownKey(prefix.secondKey), rowsText(prefix.equalFirstRows));
        lines << line;
    }
    addCutNote(lines, report.prefixMatches, QStringLiteral("前缀匹配"), QStringLiteral("条"));
    for (const auto& hint : report.normalizeHints)
        lines << QStringLiteral("提示：“%1”（表一第 %2 行）与“%3”（表二第 %4 行）%5后会匹配")
                     .arg(shownKey(hint.firstKey))
                     .arg(hint.firstRow)
                     .arg(shownKey(hint.secondKey))
                     .arg(hint.secondRow)
                     .arg(report.normalizeHow);
    if (report.normalizeHintCount > report.normalizeHints.size())
        lines << QStringLiteral("提示：只差空格或全半角的关联字段共 %1 处，以上只列出前 %2 处")
                     .arg(report.normalizeHintCount)
                     .arg(report.normalizeHints.size());
    if (!report.secondUnmatchedRows.isEmpty())
        lines << QStringLiteral("表二有 %1 条记录未写入任何部分（其关联字段在表一中能找到，"
                                "表一却没有记录匹配到它们）：%2")
                     .arg(report.secondUnmatchedRows.size())
                     .arg(rowsText(report.secondUnmatchedRows));
    return lines;
}

// Two sums a clerk can check: the sheet's total by parts, and the output cells' total.
QString totalLine(const MatchReport::FieldTotal& total, qsizetype doubleListedCount)
{
    const QString side = sideName(total.side);
    QString line = QStringLiteral("%1“%2”：全表 %3 = 匹配 %4 + %1独有 %5 + 未写出 %6；"
                                  "输出列合计 %7 = 匹配 + 重复写出 %8 + %1独有")
                       .arg(side, total.field, numberText(total.sheet), numberText(total.matched),
                            numberText(total.only), numberText(total.notWritten),
                            numberText(total.output()), numberText(total.writtenAgain));
    if (total.doubleListed != 0)
        line += QStringLiteral("（其中 %1 条同时列为表二独有，合计多算 %2）")
                    .arg(doubleListedCount)
                    .arg(numberText(total.doubleListed));
    if (!total.sharedColumnField.isEmpty())
        line +=
            total.side == SecondSide
                ? QStringLiteral("（表二独有的行写在表一“%1”列中）").arg(total.sharedColumnField)
                : QStringLiteral("（只算表一的值；该列在表二独有的行中写的是表二“%1”的值）")
                      .arg(total.sharedColumnField);
    return line;
}

} // namespace

QString MatchReportVerdict(const MatchReport& report)
{
    qint64 total = 0;
    const QStringList found = findings(report, &total);
    // Differences in values do not count here: the verdict speaks of keys only, and a table with
    // differing rows can still get this sentence.
    if (found.isEmpty())
        return QStringLiteral("没有需要留意的关联字段。");
    return QStringLiteral("需要留意 %1 处：%2。").arg(total).arg(found.join(QStringLiteral("，")));
}

QString MatchReportText(const MatchReport& report)
{
    QStringList lines = headLines(report);
    lines << keyLines(report);
    for (const auto& total : report.totals)
        lines << totalLine(total, report.doubleListedRows.size());
    lines << DifferenceLines(report);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString MatchReportSummary(const MatchReport& report)
{
    qint64 total = 0;
    const QStringList found = findings(report, &total);
    QString counts = QStringLiteral("匹配 %1 条，表一独有 %2 条，表二独有 %3 条")
                         .arg(report.matched)
                         .arg(report.firstOnly)
                         .arg(report.secondOnly);
    // Left out both when no row differs and when differences were not marked.
    if (report.differingRows > 0)
        counts += QStringLiteral("，%1 行有差异").arg(report.differingRows);
    if (found.isEmpty())
        return QStringLiteral("%1：没有需要留意的关联字段；%2")
            .arg(tableName(report.table), counts);
    // Only this form points to the full report, since there is something to look up in it.
    return QStringLiteral("%1：需要留意 %2 处（%3）；%4（详见“匹配报告”）")
        .arg(tableName(report.table))
        .arg(total)
        .arg(found.join(QStringLiteral("，")), counts);
}

QJsonObject MatchReportJson(const MatchReport& report)
{
    QJsonObject json;
    json[QStringLiteral("table")] = report.table == ReportedTable::Merged
                                        ? QStringLiteral("merged")
                                        : QStringLiteral("comparison");
    json[QStringLiteral("targetSheet")] = report.targetSheet;
    json[QStringLiteral("verdict")] = MatchReportVerdict(report);
    json[QStringLiteral("firstSheet")] = report.firstSheet;
    json[QStringLiteral("secondSheet")] = report.secondSheet;
    json[QStringLiteral("keyField")] = report.keyField;
    if (report.secondKeyField != report.keyField)
        json[QStringLiteral("secondKeyField")] = report.secondKeyField;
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
    json[QStringLiteral("firstBlankRows")] = report.firstBlankRows;
    json[QStringLiteral("secondBlankRows")] = report.secondBlankRows;
    // Each list holds its first entries; its count says how many there are in all.
    const auto count = [&](const char* name, qint64 total) {
        json[QString::fromLatin1(name) + QStringLiteral("Count")] = total;
    };
    count("firstEmptyKeyRows", report.firstEmptyKeyRows.size());
    count("secondEmptyKeyRows", report.secondEmptyKeyRows.size());
    count("sharedKeys", report.sharedKeys.size());
    count("reusedSecondRows", report.reusedSecondRows.size());
    count("sharedFirstKeys", report.sharedFirstKeys.size());
    count("prefixMatches", report.prefixMatches.size());
    count("secondUnmatchedRows", report.secondUnmatchedRows.size());
    count("doubleListedRows", report.doubleListedRows.size());
    json[QStringLiteral("firstEmptyKeyRows")] = rowsJson(report.firstEmptyKeyRows);
    json[QStringLiteral("secondEmptyKeyRows")] = rowsJson(report.secondEmptyKeyRows);
    QJsonArray shared;
    for (const auto& s : report.sharedKeys)
        shared.append(QJsonObject{{QStringLiteral("key"), s.key},
                                  {QStringLiteral("rows"), rowsJson(s.rows)},
                                  {QStringLiteral("rowCount"), s.rows.size()},
                                  {QStringLiteral("usedRow"), s.usedRow}});
    json[QStringLiteral("sharedKeys")] = shared;
    QJsonArray reused;
    for (const auto& r : report.reusedSecondRows)
        reused.append(QJsonObject{{QStringLiteral("row"), r.row},
                                  {QStringLiteral("key"), r.key},
                                  {QStringLiteral("firstRows"), rowsJson(r.firstRows)},
                                  {QStringLiteral("firstRowCount"), r.firstRows.size()}});
    json[QStringLiteral("reusedSecondRows")] = reused;
    QJsonArray sharedFirst;
    for (const auto& s : report.sharedFirstKeys)
        sharedFirst.append(QJsonObject{{QStringLiteral("key"), s.key},
                                       {QStringLiteral("rows"), rowsJson(s.rows)},
                                       {QStringLiteral("rowCount"), s.rows.size()},
                                       {QStringLiteral("secondRow"),
                                        s.secondRow > 0 ? QJsonValue(s.secondRow) : QJsonValue()}});
    json[QStringLiteral("sharedFirstKeys")] = sharedFirst;
    auto pair = [](const auto& p) {
        return QJsonObject{{QStringLiteral("firstKey"), p.firstKey},
                           {QStringLiteral("firstRow"), p.firstRow},
                           {QStringLiteral("secondKey"), p.secondKey},
                           {QStringLiteral("secondRow"), p.secondRow}};
    };
    QJsonArray prefixes;
    for (const auto& p : report.prefixMatches) {
        QJsonObject entry = pair(p);
        entry[QStringLiteral("alsoSecondOnly")] = p.alsoSecondOnly;
        entry[QStringLiteral("equalFirstRows")] = rowsJson(p.equalFirstRows);
        entry[QStringLiteral("equalFirstRowCount")] = p.equalFirstRows.size();
        prefixes.append(entry);
    }
    json[QStringLiteral("prefixMatches")] = prefixes;
    QJsonArray hints;
    for (const auto& h : report.normalizeHints)
        hints.append(pair(h));
    json[QStringLiteral("normalizeHints")] = hints;
    json[QStringLiteral("normalizeHintCount")] = report.normalizeHintCount;
    json[QStringLiteral("secondUnmatchedRows")] = rowsJson(report.secondUnmatchedRows);
    json[QStringLiteral("doubleListedRows")] = rowsJson(report.doubleListedRows);
    QJsonArray totals;
    for (const auto& t : report.totals) {
        QJsonObject entry{{QStringLiteral("sheet"), t.side == FirstSide ? QStringLiteral("first")
                                                                        : QStringLiteral("second")},
                          {QStringLiteral("field"), t.field},
                          {QStringLiteral("total"), t.sheet},
                          {QStringLiteral("matched"), t.matched},
                          {QStringLiteral("only"), t.only},
                          {QStringLiteral("notWritten"), t.notWritten},
                          {QStringLiteral("writtenAgain"), t.writtenAgain},
                          {QStringLiteral("output"), t.output()},
                          {QStringLiteral("doubleListed"), t.doubleListed}};
        if (!t.sharedColumnField.isEmpty())
            entry[QStringLiteral("sharedColumnField")] = t.sharedColumnField;
        totals.append(entry);
    }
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
    // Each text already ends with a line break, so joining with another one leaves an empty line
    // between two reports.
    return texts.join(QLatin1Char('\n'));
}

QByteArray MatchReportsJson(const QList<MatchReport>& reports)
{
    QJsonArray array;
    for (const MatchReport& report : reports)
        array.append(MatchReportJson(report));
    // The array is wrapped in an object, and without reports it is simply empty, so a reader finds
    // "reports" in either case.
    return QJsonDocument(QJsonObject{{QStringLiteral("reports"), array}})
        .toJson(QJsonDocument::Indented);
}
