#pragma once

#include "merge/MergeInput.h"

class OutputLink;

// Writes the side-by-side comparison table into "Sheet1": every field of the first sheet on
// the left, every field of the second on the right; the matched records as text, then after
// an empty row the first-only records, after another the second-only records, both with the
// values' own kinds. Returning normally means the table is complete; failures throw
// EngineError and leave the rows already written.
GenerationSummary GenerateComparisonTable(const MergeInput& input, OutputLink& output,
                                          ProgressObserver& progress);
