#pragma once

#include "merge/KeyFields.h"
#include "merge/Side.h"
#include "source/MatchOptions.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <initializer_list>
#include <memory>
#include <vector>

class SheetTable;

// A list of a report kept short: its first MaxItems entries, and how many were added in all,
// so that a sheet of a million look-alike records gives a report of a few lines that still
// says how many there are. size() is that count; iteration sees the kept entries.
template <typename T> class CappedList
{
public:
    static constexpr qsizetype MaxItems = 20;
    CappedList() = default;
    CappedList(std::initializer_list<T> items)
    {
        for (const T& item : items)
            *this << item;
    }
    CappedList& operator<<(const T& item)
    {
        if (m_items.size() < MaxItems)
            m_items << item;
        ++m_total;
        return *this;
    }
    qint64 size() const { return m_total; }
    bool isEmpty() const { return m_total == 0; }
    // Whether entries were left out.
    bool isCut() const { return m_total > m_items.size(); }
    const QList<T>& items() const { return m_items; }
    // The kept entry at `index`, or nullptr for one that was left out.
    T* kept(qsizetype index) { return index < m_items.size() ? &m_items[index] : nullptr; }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    bool operator==(const CappedList&) const = default;

private:
    QList<T> m_items;
    qint64 m_total = 0;
};

enum class ReportedTable
{
    Merged,
    Comparison
};

// What one generation matched, and everything a clerk needs to see that nothing went missing.
// Every row is a worksheet row as the user sees it in the input workbook: counting from 1,
// the field names stand in row 1 when the table starts at A1 (SheetTable::FirstSheetRow).
struct MatchReport
{
    // A key that several second-sheet records share: a match uses only the first of them.
    struct SharedKey
    {
        QString key;
        CappedList<int> rows;
        int usedRow = 0;
    };
    // A second-sheet record that several matched rows show: its values are written that often.
    struct ReusedRecord
    {
        int row = 0;
        QString key;
        CappedList<int> firstRows;
    };
    // A key that several first-sheet records share: each of them is written with the same
    // second-sheet record (`secondRow`), or, when the second sheet has no match (0), each is
    // first-only.
    struct SharedFirstKey
    {
        QString key;
        CappedList<int> rows;
        int secondRow = 0;
    };
    // A first-sheet key matched with a longer second-sheet key that begins with it. A trap when
    // that record is written again: in the second-only block, or for a first-sheet key equal
    // to it.
    struct PrefixMatch
    {
        QString firstKey;
        int firstRow = 0;
        QString secondKey;
        int secondRow = 0;
        bool alsoSecondOnly = false;
        CappedList<int> equalFirstRows;
    };
    // Two keys that differ only in blanks or full-width forms, left unpaired because the
    // normalizing option was off.
    struct NormalizeHint
    {
        QString firstKey;
        int firstRow = 0;
        QString secondKey;
        int secondRow = 0;
    };
    // One number field of one sheet: every record counted once, in exactly one part, so that
    // sheet == matched + only + notWritten. `matched`: records whose value a matched row
    // shows; `only`: the others that the sheet's only-block shows; `notWritten`: the rest.
    // `writtenAgain` adds each record's extra copies (value times rows shown in, less one), so
    // that the output cells holding this field sum to matched + writtenAgain + only.
    struct FieldTotal
    {
        Side side = FirstSide;
        QString field;
        double sheet = 0;
        double matched = 0;
        double only = 0;
        double notWritten = 0;
        double writtenAgain = 0;
        // Of writtenAgain, what the second-sheet records both matched and listed as second-only
        // add a second time (MatchReport::doubleListedRows).
        double doubleListed = 0;
        // In the merged table, a column of the other sheet that shows this field in some rows:
        // a second-sheet field in the first-sheet column of its name (second-only rows), or
        // the first-sheet field whose column does so.
        QString sharedColumnField;
        double output() const { return matched + writtenAgain + only; }
    };

    // A pair of fields compared in the comparison table's matched rows, when it marks the
    // values that differ.
    struct FieldDifference
    {
        QString first;        // the first sheet's field
        QString second;       // the second sheet's field
        int rows = 0;         // matched rows whose two values differ
        bool numeric = false; // two number fields: `sum` is the sum of second − first
        double sum = 0;
    };

    ReportedTable table = ReportedTable::Merged;
    QString targetSheet;
    QString firstSheet;
    QString secondSheet;
    QString keyField;       // several key fields joined by " + "
    QString secondKeyField; // the second sheet's, the same text when its names are the same
    MatchOptions options;
    // Where each table's field names stand when that is not the table's own first row (a
    // title above them, or two rows of names); 0 when they head the table, as they always did.
    int firstHeaderRow = 0;
    int firstHeaderRows = 1;
    int secondHeaderRow = 0;
    int secondHeaderRows = 1;
    int firstRecords = 0;
    int secondRecords = 0;
    int matched = 0; // first-sheet records matched, one output row each
    int firstOnly = 0;
    int secondOnly = 0;
    bool secondOnlyWritten = true;
    // Every list of the report keeps its first entries and counts them all (CappedList).
    // Rows without any value are no records: they are counted apart and listed nowhere.
    int firstBlankRows = 0;
    int secondBlankRows = 0;
    CappedList<int> firstEmptyKeyRows;
    CappedList<int> secondEmptyKeyRows;
    CappedList<SharedKey> sharedKeys;
    CappedList<ReusedRecord> reusedSecondRows;
    CappedList<SharedFirstKey> sharedFirstKeys;
    CappedList<PrefixMatch> prefixMatches;
    // At most MaxNormalizeHints examples; normalizeHintCount counts every pair of texts.
    static constexpr int MaxNormalizeHints = 20;
    QList<NormalizeHint> normalizeHints;
    // How the hints say to turn the normalizing option on, in the words of the front that
    // shows the report (the window's check box, or the command line's option).
    QString normalizeHow = QStringLiteral("勾选“忽略空格和全半角”");
    qint64 normalizeHintCount = 0;
    // Second-sheet records in no block for another reason than an empty or shared key: their
    // key finds a first-sheet record that finds another.
    CappedList<int> secondUnmatchedRows;
    // Second-sheet records that a matched row shows and the second-only block lists again: a
    // prefix match pairs them, their own longer key finds no first-sheet record. Each is in
    // the output twice, and so in every total of its fields.
    CappedList<int> doubleListedRows;
    QList<FieldTotal> totals;
    bool differencesMarked = false;
    QList<FieldDifference> differences; // in the first sheet's field order
    int differingRows = 0;              // matched rows with at least one difference
};

// How often one row of a record shows a field, per sheet and field position. The comparison
// table shows every field once in each row of its record; the merged table only the ticked
// ones, and in the second-only rows also the first-sheet columns of the second sheet's fields.
struct FieldCopies
{
    int inMatchedRow = 1;
    int inOnlyRow = 1;
    int sharedColumnField = -1; // the other sheet's field of such a shared column
};

// What a generation did, by record position, for BuildMatchReport.
struct MatchOutcome
{
    std::vector<int> locatedFor; // per first-sheet record: the second-sheet record, or -1
    std::vector<int> firstOnlyRecords;
    std::vector<int> secondOnlyRecords;
    bool secondOnlyWritten = true;
    // Per side and field; empty for a side whose fields all follow the defaults.
    std::vector<FieldCopies> fieldCopies[2];
};

// Whether a key counts as empty, and so takes no part in matching: under `normalize` a key
// of blanks alone is empty too.
bool IsEmptyKey(QStringView key, const MatchOptions& options);

// The report of one complete generation over its two tables.
MatchReport BuildMatchReport(ReportedTable table, const QString& targetSheet,
                             const SheetTable& first, const SheetTable& second,
                             const KeyFields& key, const MatchOptions& options,
                             const MatchOutcome& outcome);

// A generation's report, built at its first use: building it reads every key of both tables,
// which a run that never shows the report need not pay for. Keeps the two tables until then,
// so a caller that wants the report takes it before the next generation.
class PendingMatchReport
{
public:
    PendingMatchReport() = default;
    PendingMatchReport(ReportedTable table, const QString& targetSheet, SheetTable&& first,
                       SheetTable&& second, const KeyFields& key, const MatchOptions& options,
                       MatchOutcome&& outcome);
    // Starts building the report now, on threads of its own, for a caller that takes it as
    // soon as the generation ends: made once the matching is, it is built while the rows are
    // written, which only read the tables too. Built at the first use where no thread can be
    // had.
    void buildAlongside();
    // The comparison table's marked differences, known once its rows are written: passed on
    // to the report as they are, whether it is built or not.
    void setDifferences(QList<MatchReport::FieldDifference> differences, int differingRows);
    const MatchReport& get() const;
    operator const MatchReport&() const { return get(); }
    const MatchReport* operator->() const { return &get(); }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The whole report as plain Chinese text, one item per line.
QString MatchReportText(const MatchReport& report);
// The verdict: "没有需要留意的关联字段。" when no list of the report holds anything, otherwise
// how many things want a look, by kind. The first line after the report's title.
QString MatchReportVerdict(const MatchReport& report);
// One line for the status bar: the verdict, then the counts.
QString MatchReportSummary(const MatchReport& report);
// The report as a JSON object, for scripts.
QJsonObject MatchReportJson(const MatchReport& report);

// Several reports (the comparison and the merged table of one run), in order: texts
// separated by an empty line; JSON as {"reports": [...]}, indented, UTF-8.
QString MatchReportsText(const QList<MatchReport>& reports);
QByteArray MatchReportsJson(const QList<MatchReport>& reports);
