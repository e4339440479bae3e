#pragma once

#include "merge/MergeInput.h"

#include <QList>
#include <QString>
#include <QStringList>

// What each generator would refuse for one input, and why. An empty text means that the
// generator would start writing.
struct GenerationChecks
{
    QString comparisonTable;
    QString mergedTable;
};

// The checks both generators make before they write anything, without opening a table, so
// that the header review can say at once what would be refused: fewer than two merge sheets,
// a merge sheet missing from the sheet list, a key field that one of the two sheets lacks,
// and for the merged table no ticked field or a field ticked in both sheets.
// `sheetFields`: per sheet of input.sheetList, all of its field names; `headerNotes`, when
// given, per sheet where its header stands if it does not head it ("（表头在第6行）").
GenerationChecks CheckGenerations(const GenerationRequest& input,
                                  const QList<QStringList>& sheetFields,
                                  const QStringList& headerNotes = {});
