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
    // One output window at a time is written into: while it is open the button shows it, so
    // that it never stays hidden behind the main window; closed, a merge set opens a new one.
    c.openOutput = inputs && (state.outputWindowOpen || (state.workbookOpen && state.mergeSetMade));
    c.showOutput = state.outputWindowOpen;
    c.generate = inputs && state.outputWindowOpen && state.mergeSetMade;
    // Its dialog would hold the generation up until closed.
    c.matchReport = inputs && state.reportReady;
    c.cancelShown = state.generating;
    c.outputCommands = state.outputWindowOpen && !state.generating;
    return c;
}
