#include "app/MainWindowState.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// One moment of a session: the state the window is in then, and the table row the README
// shows for it (the controls' columns in the README's order).
struct Moment
{
    const char* name;
    MainWindowState state;
    QStringList cells;
};

MainWindowState opened(MainWindowState s = {})
{
    s.workbookOpen = true;
    s.currentSheetHasPage = true;
    return s;
}

MainWindowState with(MainWindowState s, bool MainWindowState::*flag, bool on = true)
{
    s.*flag = on;
    return s;
}

const QList<Moment>& moments()
{
    using S = MainWindowState;
    const S reviewed = with(opened(), &S::mergeSetMade);
    const S output = with(reviewed, &S::outputWindowOpen);
    const char* show = "显示输出工作簿";
    static const QList<Moment> list = {
        {"program start", {}, {"on", "off", "off", "off", "off", "hidden", "off", "no window"}},
        {"a workbook opened",
         opened(),
         {"on", "off", "on", "off", "off", "hidden", "off", "no window"}},
        {"a second workbook added",
         with(opened(), &S::addedWorkbook),
         {"on", "on", "on", "off", "off", "hidden", "off", "no window"}},
        {"header review closed with a merge set",
         reviewed,
         {"on", "off", "on", "on", "off", "hidden", "off", "no window"}},
        {"header review closed without a merge set",
         opened(),
         {"on", "off", "on", "off", "off", "hidden", "off", "no window"}},
        {"打开Excel (output window opened)",
         output,
         {"on", "off", "on", show, "on", "hidden", "off", "on"}},
        {"generation running",
         with(output, &S::generating),
         {"off", "off", "off", "off", "off", "shown", "off", "off"}},
        {"generation complete",
         with(output, &S::reportReady),
         {"on", "off", "on", show, "on", "hidden", "on", "on"}},
        {"generation refused, failed or cancelled",
         output,
         {"on", "off", "on", show, "on", "hidden", "off", "on"}},
        {"another workbook opened, output window open (report cleared)",
         with(opened(), &S::outputWindowOpen),
         {"on", "off", "on", show, "off", "hidden", "off", "on"}},
        {"the output window closed",
         with(reviewed, &S::reportReady),
         {"on", "off", "on", "on", "off", "hidden", "on", "no window"}},
    };
    return list;
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// The controls' columns of the README's table for one state. "inputs" are the controls whose
// values a generation reads; each of them follows the same rule, so one column says it.
QStringList cellsOf(const MainWindowState& state)
{
    const ControlStates c = ControlStatesFor(state);
    const bool inputs = c.chooseWorkbook;
    for (const bool input : {c.addWorkbook, c.sheetList, c.fieldCheckLists, c.fieldTabs,
                             c.tickAllAndClearAll, c.reviewHeaders, c.keyFields, c.matchOptions})
        if (input != inputs)
            return {QStringLiteral("inputs disagree")};
    return {onOff(inputs),
            onOff(c.removeWorkbook),
            onOff(c.headerRow),
            c.openOutput && c.showOutput ? QStringLiteral("显示输出工作簿") : onOff(c.openOutput),
            onOff(c.generate),
            c.cancelShown ? QStringLiteral("shown") : QStringLiteral("hidden"),
            onOff(c.matchReport),
            state.outputWindowOpen ? onOff(c.outputCommands) : QStringLiteral("no window")};
}

} // namespace

// Which controls of the main window and of its output window can be used when: the one rule
// against the moments of a session, and the README's table against the same moments.
class TestWindowState : public QObject
{
    Q_OBJECT

private slots:
    void controlsFollowTheState_data();
    void controlsFollowTheState();
    void readmeShowsTheSameTable();
};

void TestWindowState::controlsFollowTheState_data()
{
    QTest::addColumn<int>("moment");
    for (int i = 0; i < moments().size(); ++i)
        QTest::addRow("%s", moments()[i].name) << i;
}

void TestWindowState::controlsFollowTheState()
{
    QFETCH(int, moment);
    const Moment& m = moments()[moment];
    QCOMPARE(cellsOf(m.state), m.cells);
}

void TestWindowState::readmeShowsTheSameTable()
{
    QFile readme(QStringLiteral(QINGHE_TESTS "/../README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
    const qsizetype header = lines.indexOf(QRegularExpression("^\\| moment \\|.*"));
    QVERIFY2(header >= 0, "no window-state table in README.md");
    QList<QStringList> table;
    for (qsizetype i = header + 2; i < lines.size() && lines[i].startsWith(QLatin1Char('|')); ++i) {
        QStringList cells = lines[i].split(QLatin1Char('|'));
        cells = cells.mid(1, cells.size() - 2);
        for (QString& cell : cells)
            cell = cell.trimmed();
        table << cells;
    }
    QList<QStringList> expected;
    for (const Moment& m : moments())
        expected << (QStringList{QString::fromUtf8(m.name)} + m.cells);
    QCOMPARE(table, expected);
}

QTEST_APPLESS_MAIN(TestWindowState)
#include "tst_gui_windowstate.moc"
