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
