#pragma once

#include "merge/MergeInput.h"

class OutputLink;

// Writes the merged table into "Sheet2": a header of the ticked fields of both sheets, one
// row per first-sheet record whose key the second sheet has, then a titled block of the
// records only the first sheet has and one of those only the second sheet has.
// Throws MergeRefusal when a field name is ticked in both sheets (before anything is opened
// or written), EngineError on any other failure; the rows already written stay.
GenerationSummary GenerateMergedTable(const MergeInput& input, OutputLink& output,
                                      ProgressObserver& progress);

// The checks GenerateMergedTable makes before it touches anything (two merge sheets, both in
// the sheet list, no field ticked in both), for a caller that wants the refusal before other
// work: throws as GenerateMergedTable would.
void CheckMergedTableInput(const GenerationRequest& request);

// The merged table's refusal when neither sheet has a ticked field. Its message tells how to
// tick one in the window; another front words it for its own means (Message).
class NoTickedFieldRefusal : public MergeRefusal
{
public:
    NoTickedFieldRefusal(const QString& firstSheet, const QString& secondSheet);
    // The refusal with `howToTick` ("用 --tick 勾选") in place of the window's step.
    static QString Message(const QString& firstSheet, const QString& secondSheet,
                           const QString& howToTick);
    const QString& firstSheet() const { return m_firstSheet; }
    const QString& secondSheet() const { return m_secondSheet; }

private:
    QString m_firstSheet;
    QString m_secondSheet;
};
