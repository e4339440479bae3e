#pragma once

#include "source/RawSheet.h"

#include <QString>
#include <optional>
#include <vector>

// The columns and rows of a sheet that a table covers, 0-based and inclusive.
struct SheetExtent
{
    quint32 firstRow = 0;
    quint32 lastRow = 0;
    quint32 firstColumn = 0;
    quint32 lastColumn = 0;
};

// The row (0-based) that names the columns of a sheet whose used cells span `extent`: the
// table's first row unless that row is a title over the table (see the rule in the source).
quint32 ProposeHeaderRow(const RawSheet& sheet, const SheetExtent& extent);

// When `headerRow` groups columns under merged names and the row below names them, the field
// names taken from both rows, one per column of `extent` (an empty name for a blank column);
// nothing when the header is a single row.
std::optional<std::vector<QString>> GroupedFieldNames(const RawSheet& sheet, quint32 headerRow,
                                                      const SheetExtent& extent);

// How many rows, from the table's first one, ProposeHeaderRow and GroupedFieldNames of the
// row it proposes look at; and how many rows under a header row GroupedFieldNames looks at.
quint32 RowsThatProposeAHeader();
quint32 RowsUnderAGroupHeader();

// Numbers repeated names ("金额", "金额1", "金额2", …) and names blank ones (empty, or only
// blanks) "F" and the
// column's position; names are compared ignoring letter case, as fields are looked up.
// Linear in the number of names, however many of them repeat.
std::vector<QString> UniqueFieldNames(std::vector<QString> names);

// "第6行", or "第2—3行" for a header of two rows: how messages name the header's rows.
QString HeaderRowsText(int headerRow, int rowCount);

class SheetTable;
// Whether the table's field names stand elsewhere than in its first used row alone (rows
// above them, or two rows of names): then messages say where.
bool HeaderMoved(const SheetTable& table);
// "（表头在第6行）" for such a table, for messages about it; empty otherwise.
QString HeaderNote(const SheetTable& table);
