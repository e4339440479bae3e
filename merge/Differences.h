#pragma once

#include "merge/MatchReport.h"
#include "source/CellValue.h"
#include "source/MatchOptions.h"

#include <QList>
#include <QPair>
#include <QString>
#include <vector>

class QJsonArray;
class SheetTable;

// The soft red that marks a differing value, in the output window and in the saved file.
constexpr quint32 DifferenceFill = 0xFFC7CE;

// A field of the first sheet and the field of the second sheet it is compared with.
struct FieldPair
{
    int first = -1;
    int second = -1;
};

// The pairs a comparison table compares in its matched rows: each key field with its
// counterpart in the second sheet (whatever its name), then every other first-sheet field with
// the second-sheet field of the same name, found as the sheet's field lookup finds it (letter
// case ignored). A field takes part in one pair at most; pairs follow the first sheet's order.
std::vector<FieldPair> PairFields(const SheetTable& first, const SheetTable& second,
                                  const QList<QPair<QString, QString>>& keyFields);

// Whether the two values of a pair differ: numbers as their text forms (15 significant digits,
// so 1200 and 1200.0, or 0.1+0.2 and 0.3, are equal), dates as the date and time they show,
// texts exactly or, under `normalize`, as NormalizeKey leaves them; an empty cell equals only
// an empty cell; values of different kinds compare by their text forms.
bool ValuesDiffer(const CellValue& first, const CellValue& second, const MatchOptions& options);

// Counts the differing rows of every pair, and for pairs of two number fields the sum of the
// differences (second − first, an empty value counting 0), as the report shows them.
class DifferenceTally
{
public:
    DifferenceTally(const SheetTable& first, const SheetTable& second,
                    std::vector<FieldPair> pairs);

    const std::vector<FieldPair>& pairs() const { return m_pairs; }
    // Notes that pair `p` differs in a row with these two values.
    void addDifference(size_t p, const CellValue& first, const CellValue& second);
    // The same in two steps: what the row adds to the pair's sum (for number pairs), then
    // adding it, so that rows examined apart are added up in row order.
    static double change(const CellValue& first, const CellValue& second);
    void addChange(size_t p, double change);
    QList<MatchReport::FieldDifference> result() const { return m_result; }

private:
    std::vector<FieldPair> m_pairs;
    QList<MatchReport::FieldDifference> m_result;
};

// The report's lines on the differences: the pairs that differ first, with their counts (and
// sums for number fields), then the pairs that agree in one line. Nothing when not marked.
QStringList DifferenceLines(const MatchReport& report);
// The report's "differences": every pair as {"first", "second", "rows"} and, for two number
// fields, "sum".
QJsonArray DifferencesJson(const MatchReport& report);
