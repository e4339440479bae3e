#pragma once

// What the main window's controls depend on, in plain values: every handler changes this and
// then lets the window apply it, so that no control is switched anywhere else.
struct MainWindowState
{
    bool workbookOpen = false;
    bool addedWorkbook = false;
    // The sheet shown has its page and check list (a damaged sheet leaves it without).
    bool currentSheetHasPage = false;
    // A header review has made a merge set for the workbook in use.
    bool mergeSetMade = false;
    bool outputWindowOpen = false;
    bool generating = false;
    // A generation completed, and its match report is kept.
    bool reportReady = false;
};

// Whether each control (or group of controls) of the main window and of the output window
// written into can be used, or is shown.
struct ControlStates
{
    // Step ① and ②: the inputs a generation reads.
    bool chooseWorkbook = false;
    bool addWorkbook = false;
    bool removeWorkbook = false;
    bool sheetList = false;
    bool fieldCheckLists = false;
    bool fieldTabs = false;
    bool tickAllAndClearAll = false;
    bool headerRow = false;
    // Step ③.
    bool reviewHeaders = false;
    bool keyFields = false; // both key boxes and their "选择…"
    bool matchOptions = false;
    bool openOutput = false;
    // "打开Excel" reads "显示输出工作簿" and brings the open output window forward.
    bool showOutput = false;
    bool generate = false; // both generate buttons
    bool matchReport = false;
    bool cancelShown = false; // "取消", its Esc and the progress bar
    // The output window's 保存, 另存为, 用电子表格程序打开 and difference buttons.
    bool outputCommands = false;

    bool operator==(const ControlStates&) const = default;
};

// The one rule from the state to the controls.
ControlStates ControlStatesFor(const MainWindowState& state);
