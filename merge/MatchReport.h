#pragma once

#include "source/MatchOptions.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <vector>

class SheetTable;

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
        QList<int> rows;
        int usedRow = 0;
    };
    // A first-sheet key matched with a longer second-sheet key that begins with it.
    struct PrefixMatch
    {
        QString firstKey;
        int firstRow = 0;
        QString secondKey;
        int secondRow = 0;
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
    // One number field's total over its sheet and over each block of records. For the first
    // sheet `only` is the first-only block, for the second the second-only block; `notWritten`
    // covers the records of the sheet that no block shows.
    struct FieldTotal
    {
        int side = 0; // 0 first sheet, 1 second sheet
        QString field;
        double sheet = 0;
        double matched = 0;
        double only = 0;
        double notWritten = 0;
    };

    // A pair of fields compared in the comparison table's matched rows, when it marks the
    // values that differ.
    struct FieldDifference
    {
        QString first;  // the first sheet's field
        QString second; // the second sheet's field
        int rows = 0;   // matched rows whose two values differ
        bool numeric = false; // two number fields: `sum` is the sum of second − first
        double sum = 0;
    };

    ReportedTable table = ReportedTable::Merged;
    QString targetSheet;
    QString firstSheet;
    QString secondSheet;
    QString keyField;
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
    QList<int> firstEmptyKeyRows;
    QList<int> secondEmptyKeyRows;
    QList<SharedKey> sharedKeys;
    QList<PrefixMatch> prefixMatches;
    QList<NormalizeHint> normalizeHints;
    // Second-sheet records in no block for another reason than an empty or shared key: their
    // key finds a first-sheet record that finds another.
    QList<int> secondUnmatchedRows;
    QList<FieldTotal> totals;
    bool differencesMarked = false;
    QList<FieldDifference> differences; // in the first sheet's field order
    int differingRows = 0;              // matched rows with at least one difference
};

// What a generation did, by record position, for BuildMatchReport.
struct MatchOutcome
{
    std::vector<int> locatedFor; // per first-sheet record: the second-sheet record, or -1
    std::vector<int> firstOnlyRecords;
    std::vector<int> secondOnlyRecords;
    bool secondOnlyWritten = true;
};

// Whether a key counts as empty, and so takes no part in matching: under `normalize` a key
// of blanks alone is empty too.
bool IsEmptyKey(const QString& key, const MatchOptions& options);

// The report of one complete generation over its two tables.
MatchReport BuildMatchReport(ReportedTable table, const QString& targetSheet,
                             const SheetTable& first, const SheetTable& second,
                             const QString& keyField, const MatchOptions& options,
                             const MatchOutcome& outcome);

// The whole report as plain Chinese text, one item per line.
QString MatchReportText(const MatchReport& report);
// One line for the status bar: the counts, and how many items want a look.
QString MatchReportSummary(const MatchReport& report);
// The report as a JSON object, for scripts.
QJsonObject MatchReportJson(const MatchReport& report);

// Several reports (the comparison and the merged table of one run), in order: texts
// separated by an empty line; JSON as {"reports": [...]}, indented, UTF-8.
QString MatchReportsText(const QList<MatchReport>& reports);
QByteArray MatchReportsJson(const QList<MatchReport>& reports);
