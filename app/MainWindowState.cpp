#include "app/MainWindowState.h"

ControlStates ControlStatesFor(const MainWindowState& state)
{
    // What a generation has read must hold still until it ends: the workbook, the sheets,
    // the ticks, the header rows, the merge set, the key and the options. The output window
    // it writes into is neither saved nor handed on with half a table.
    const bool inputs = !state.generating;
    ControlStates c;
    c.chooseWorkbook = inputs;
    c.addWorkbook = inputs;
    c.removeWorkbook = inputs && state.addedWorkbook;
    c.sheetList = inputs;
    c.fieldCheckLists = inputs;
    c.fieldTabs = inputs;
    c.tickAllAndClearAll = inputs;
    c.headerRow = inputs && state.currentSheetHasPage;
    c.reviewHeaders = inputs;
    c.keyFields = inputs;
    c.matchOptions = inputs;
    c.openOutput = inputs && state.workbookOpen && state.mergeSetMade && state.outputOffered;
    c.generate = inputs && state.outputWindowOpen && state.mergeSetMade;
    // Its dialog would hold the generation up until closed.
    c.matchReport = inputs && state.reportReady;
    c.cancelShown = state.generating;
    c.outputCommands = state.outputWindowOpen && !state.generating;
    return c;
}
