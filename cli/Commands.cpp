#include "cli/Commands.h"

#include "cli/OutputFiles.h"

#include "merge/ComparisonTable.h"
#include "merge/MergeInput.h"
#include "merge/MergedTable.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"
#include "output/WriteTarget.h"
#include "output/XlsxWriter.h"
#include "source/HeaderRow.h"
#include "source/SheetTable.h"
#include "source/WorkbookConnection.h"
#include "source/platform/Platform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <map>
#include <memory>

namespace {

const char kHelp[] = R"(qinghe-merge-cli — 青禾电子表格合并工具的命令行版本

用法:
  qinghe-merge-cli sheets WORKBOOK
      列出工作簿中的工作表，每行一个，名称后带 "$"，按名称排序（不分大小写）。
  qinghe-merge-cli fields WORKBOOK SHEET [--header-row SHEET:N]
      按列的顺序列出工作表 SHEET（如 "工资$"）的字段名，每行一个；所用的表头行
      写到标准错误（如 "表头在第2行"）。工作表名和字段名中的换行、制表符、控制字符和
      "\" 写成转义（\n、\t、\x1f、\\），各选项中的工作表名和字段名也可这样写。
  qinghe-merge-cli merge WORKBOOK --first SHEET --second SHEET [--key FIELD]...
                   [--second-key FIELD]... [--tick SHEET:FIELD]... [--no-second-only]
                   [--second-workbook FILE] [--header-row SHEET:N]... [匹配选项]
                   --output FILE.xlsx
      生成合并表，写入新输出工作簿的 "Sheet2"，保存为 FILE.xlsx。
      --first、--second  表一、表二，名称按 sheets 列出的形式（带 "$"）。
      --key FIELD        关联字段，默认为 "姓名"。可重复：几个字段按给出的次序组成
                         关联字段，每个字段都相等才算匹配（这时总是精确匹配）。
      --second-key FIELD 表二中对应的关联字段，与 --key 按次序一一对应，个数须相同；
                         不给出时表二用与表一相同的字段名。
      --tick SHEET:FIELD 勾选表一或表二的一个字段，可重复；在工作表名末尾的 "$:" 处分开。
                         勾选的字段按其在工作表中的顺序排列，与选项的先后无关。
      --no-second-only   不生成表二独有的记录（其标题仍写出）。
      --second-workbook FILE
                         表二取自另一个工作簿 FILE（.xls 或 .xlsx）；--second 为它的
                         工作表名。--tick、--header-row 中的表二也可写成
                         "文件名｜工作表$"。
      --header-row SHEET:N
                         工作表 SHEET 的表头在第 N 行（从 1 起；上面的行不属于表格），
                         可重复；在最后一个 ":" 处分开。不给出时，工作表以跨列合并的
                         标题开头的，取标题下面列出字段名的那一行，否则取第一行。
  qinghe-merge-cli compare WORKBOOK --first SHEET --second SHEET [--key FIELD]...
                   [--second-key FIELD]... [--mark-differences] [--side-titles]
                   [--second-workbook FILE] [--header-row SHEET:N]... [匹配选项]
                   --output FILE.xlsx
      生成并列对比表（两表的全部字段），写入 "Sheet1"，保存为 FILE.xlsx。
      --mark-differences 标出差异：匹配行中两表同名字段（不分大小写；关联字段与其对应
                         字段）的值不同时，两个单元格都填上浅红色，并在最后加一列“差异”，
                         写出该行不同的字段数（没有不同时为空）。数值按其文字形式（15 位
                         有效数字）比较，日期按所示的日期时间比较，文字按原样比较（给出
                         --normalize 时先去掉两端空白、全角转半角）。匹配报告列出每对字段
                         不同的行数和数值字段的差额合计（表二减表一）。
      --side-titles      写出两表名称：在表头上面加一行，表一的各列上写“表一：工作表名”，
                         表二的各列上写“表二：工作表名”，各自跨其列合并，粗体。
  qinghe-merge-cli both WORKBOOK --first SHEET --second SHEET [--key FIELD]...
                   [--second-key FIELD]... [--tick SHEET:FIELD]... [--no-second-only]
                   [--mark-differences] [--side-titles] [--second-workbook FILE]
                   [--header-row SHEET:N]... [匹配选项] --output FILE.xlsx
      先把并列对比表写入 "Sheet1"，再把合并表写入 "Sheet2"，保存为同一个 FILE.xlsx。
  qinghe-merge-cli --help
      显示本说明。
  qinghe-merge-cli --version
      显示版本。

匹配选项（merge、compare、both）:
  --exact              精确匹配：关联字段相等才算匹配。不给出时，表一的值是表二某个值的
                       开头即算匹配（取升序排列中的第一个）。关联字段有几个时，不论是否
                       给出，都是精确匹配。
  --normalize          忽略空格和全半角：比较关联字段前去掉两端的空白（空格、制表符、
                       全角空格、不换行空格、零宽字符），并把全角字母、数字和标点当作半角。
                       写出的值不变。关联字段为空或只有空白的记录不与任何记录匹配
                       （不计入两表独有，在匹配报告中列出）。
  --numbers            数值列写成数字：数值字段的数值写成数字（不用文本格式“@”），
                       其数字格式显示的与原来的文字相同（如 1470.75），公式可以求和；
                       匹配行和两表独有的行都如此。数值字段是全部非空值都是数字的
                       字段；有一个值是文字（如工号 "007"、身份证号）的字段仍写成
                       文字。不给出时，匹配行和合并表的值都写成文本格式的文字，
                       求和得 0；对比表两表独有的行照旧写成数字。
  --report FILE        把匹配报告写成文本文件 FILE（UTF-8）；FILE 为 "-" 时写到标准输出，
                       在每个表的行数之后。both 先写并列对比表的报告，再写合并表的。
  --report-json FILE   把匹配报告写成 JSON 文件 FILE；"-" 为标准输出，这时标准输出
                       上只有 JSON，不再报告行数。内容为 {"reports": [...]}，每个生成的
                       表一项，次序同上。
  匹配报告的第一行是结论：“没有需要留意的关联字段。”，或按类列出需要留意的处数。报告列出：
  匹配和两表独有的记录数；关联字段为空而未参与匹配的记录；表二中关联字段相同的多条记录（只用
  了第一条）；被多个匹配行使用的表二记录；多条表一记录共用的关联字段；前缀匹配而非相等的记录
  （其表二记录另列为表二独有、或又与表一的关联字段相等时注明）；只差空格或全半角的关联字段
  （未给出 --normalize 时；最多列出 20 处，另给总数）；表二未写入任何部分的记录；两表每个
  数值字段的合计：全表 = 匹配 + 独有 + 未写出，每条记录只算一次；输出列合计 = 匹配 + 重复写出
  + 独有，重复写出是一条记录写在多行时多出的部分（合并表只列出写出的字段）。行号为输入工作表
  中的行号（从 1 起，表头在第 1 行时记录从第 2 行起）。

输出为 UTF-8。出错时在标准错误上说明原因，退出码为 1；命令行用法错误时退出码为 2。
merge、compare、both 成功时在标准输出上报告每个表的匹配行数和两表独有的行数。
合并表的字段在两表中同时被勾选时，报告这些字段，退出码为 1。出错或被拒绝时不写输出文件。
报告文件与输出文件一样，只在全部生成成功后写出。
标准错误是终端时，耗时较长的生成在其上显示进度。
)";

// A sheet or field name on one line: a name may hold a line break ("原料中成分含\n量（%）" in a
// header cell; in a damaged or hand-made workbook a sheet name too) or a NUL, so those, other
// control characters and the backslash itself are written as escapes ("\n", "\0", "\x1f",
// "\\"). Excel forbids "\" in sheet names, so ordinary names print as they are.
QString escapedName(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case 0:
            out += QLatin1String("\\0");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

// A sheet or field name as given on the command line, escapes as escapedName writes them
// undone; a backslash that starts no known escape stays as it is. Every option that names a
// sheet or a field goes through it, once.
QString unescapedName(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar next = text[i + 1];
        if (next == QLatin1Char('\\') || next == QLatin1Char('n') || next == QLatin1Char('r') ||
            next == QLatin1Char('t') || next == QLatin1Char('0')) {
            out += next == QLatin1Char('n')   ? QChar(u'\n')
                   : next == QLatin1Char('r') ? QChar(u'\r')
                   : next == QLatin1Char('t') ? QChar(u'\t')
                   : next == QLatin1Char('0') ? QChar(u'\0')
                                              : next;
            ++i;
            continue;
        }
        bool ok = false;
        const uint code = text.mid(i + 2, 2).toUInt(&ok, 16);
        if (next == QLatin1Char('x') && i + 3 < text.size() && ok) {
            out += QChar(char16_t(code));
            i += 3;
            continue;
        }
        out += c;
    }
    return out;
}

void printLine(const QString& text)
{
    WriteStandardOutput(text.toUtf8() + '\n');
}

// The count includes the command word itself, since args starts with it: "sheets WORKBOOK" expects
// 2. The usage text is completed with the program name in the error.
void expectArgs(const QStringList& args, int count, const char* usage)
{
    if (args.size() != count)
        throw UsageError(QStringLiteral("参数个数不对。用法: qinghe-merge-cli %1")
                             .arg(QString::fromUtf8(usage)));
}

// Says which tables a generating command makes. It also decides which options that command
// accepts: ticks and --no-second-only need a merged table, --mark-differences needs a comparison.
enum class Tables
{
    Merged,
    Comparison,
    Both
};

struct GenerateOptions
{
    QString workbook;
    QString first;
    QString second;
    QStringList keys;       // --key, in order; none given: 姓名
    QStringList secondKeys; // --second-key, in order; none given: the same names
    QStringList ticks;      // SHEET:FIELD, as given
    QStringList headerRows; // SHEET:N, as given
    QString secondWorkbook; // null: the second sheet is one of the workbook's
    bool generateSecondOnly = true;
    MatchOptions matchOptions;
    bool markDifferences = false;
    bool numbersAsNumbers = false;
    bool sideTitles = false;
    QString output;
    QString report;     // text report: a file, "-" for standard output, null for none
    QString reportJson; // the same as JSON
};

// Two names of one file, through links and ".." ("-" is standard output, no file).
bool sameFile(const QString& a, const QString& b)
{
    // A dash names no file, so it equals nothing here, not even another dash. The caller that must
    // refuse two reports on standard output therefore compares the texts itself first.
    if (a == QLatin1String("-") || b == QLatin1String("-"))
        return false;
    return IsSameFile(a, b);
}

GenerateOptions parseGenerateOptions(const QStringList& args, Tables tables)
{
    const QString command = args.first();
    GenerateOptions options;
    bool haveSecondOnly = false, haveExact = false, haveNormalize = false, haveMark = false;
    QStringList positional;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw UsageError(QStringLiteral("选项 %1 后缺少值。").arg(arg));
            return args[++i];
        };
        auto once = [&](QString& slot, bool alreadySet) {
            if (alreadySet)
                throw UsageError(QStringLiteral("选项 %1 只能给出一次。").arg(arg));
            slot = value();
        };
        if (arg == QLatin1String("--first")) {
            once(options.first, !options.first.isNull());
        } else if (arg == QLatin1String("--second")) {
            once(options.second, !options.second.isNull());
        } else if (arg == QLatin1String("--output")) {
            once(options.output, !options.output.isNull());
        } else if (arg == QLatin1String("--key")) {
            options.keys << unescapedName(value());
        } else if (arg == QLatin1String("--second-key")) {
            options.secondKeys << unescapedName(value());
        } else if (arg == QLatin1String("--tick") && tables != Tables::Comparison) {
            options.ticks << value();
        } else if (arg == QLatin1String("--header-row")) {
            options.headerRows << value();
        } else if (arg == QLatin1String("--second-workbook")) {
            once(options.secondWorkbook, !options.secondWorkbook.isNull());
            if (options.secondWorkbook.isEmpty())
                throw UsageError(QStringLiteral("--second-workbook 的文件名不能为空。"));
        } else if (arg == QLatin1String("--no-second-only") && tables != Tables::Comparison) {
            if (haveSecondOnly)
                throw UsageError(QStringLiteral("选项 %1 只能给出一次。").arg(arg));
            haveSecondOnly = true;
            options.generateSecondOnly = false;
        } else if (arg == QLatin1String("--exact") || arg == QLatin1String("--normalize")) {
            const bool exact = arg == QLatin1String("--exact");
            bool& seen = exact ? haveExact : haveNormalize;
            if (seen)
                throw UsageError(QStringLiteral("选项 %1 只能给出一次。").arg(arg));
            seen = true;
            (exact ? options.matchOptions.exact : options.matchOptions.normalize) = true;
        } else if (arg == QLatin1String("--mark-differences") && tables != Tables::Merged) {
            if (haveMark)
                throw UsageError(QStringLiteral("选项 %1 只能给出一次。").arg(arg));
            haveMark = true;
            options.markDifferences = true;
        } else if (arg == QLatin1String("--side-titles") && tables != Tables::Merged) {
            if (options.sideTitles)
                throw UsageError(QStringLiteral("选项 %1 只能给出一次。").arg(arg));
            options.sideTitles = true;
        } else if (arg == QLatin1String("--numbers")) {
            if (options.numbersAsNumbers)
                throw UsageError(QStringLiteral("选项 %1 只能给出一次。").arg(arg));
            options.numbersAsNumbers = true;
        } else if (arg == QLatin1String("--report")) {
            once(options.report, !options.report.isNull());
        } else if (arg == QLatin1String("--report-json")) {
            once(options.reportJson, !options.reportJson.isNull());
        } else if (arg.startsWith(QLatin1String("--"))) {
            throw UsageError(QStringLiteral("命令 %1 没有选项 %2。").arg(command, arg));
        } else {
            positional << arg;
        }
    }
    if (positional.size() != 1)
        throw UsageError(QStringLiteral("命令 %1 需要且只需要一个工作簿文件。").arg(command));
    options.workbook = positional.first();
    if (options.first.isEmpty() || options.second.isEmpty())
        throw UsageError(QStringLiteral("请用 --first 和 --second 给出表一和表二。"));
    if (options.first == options.second && options.secondWorkbook.isNull())
        throw UsageError(QStringLiteral("表一和表二是同一个工作表“%1”。").arg(options.first));
    if (options.keys.isEmpty())
        options.keys << QStringLiteral("姓名");
    if (options.keys.contains(QString()))
        throw UsageError(QStringLiteral("关联字段（--key）不能为空。"));
    if (options.secondKeys.contains(QString()))
        throw UsageError(QStringLiteral("表二关联字段（--second-key）不能为空。"));
    if (!options.secondKeys.isEmpty() && options.secondKeys.size() != options.keys.size())
        throw UsageError(QStringLiteral("--second-key 给出了 %1 个，--key 给出了 %2 个："
                                        "表二关联字段应与关联字段按次序一一对应。")
                             .arg(options.secondKeys.size())
                             .arg(options.keys.size()));
    if (options.output.isEmpty())
        throw UsageError(QStringLiteral("请用 --output 给出要保存的 .xlsx 文件。"));
    if (!options.output.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        throw UsageError(QStringLiteral("输出文件“%1”的扩展名应为 .xlsx。").arg(options.output));
    for (const QString* report : {&options.report, &options.reportJson}) {
        if (report->isNull())
            continue;
        if (report->isEmpty())
            throw UsageError(QStringLiteral("报告文件名不能为空（标准输出请写 \"-\"）。"));
        if (sameFile(*report, options.output))
            throw UsageError(QStringLiteral("报告文件“%1”与输出文件是同一个文件。").arg(*report));
    }
    if (!options.report.isNull() && !options.reportJson.isNull() &&
        (options.report == options.reportJson || sameFile(options.report, options.reportJson)))
        throw UsageError(
            QStringLiteral("--report 和 --report-json 不能写到同一处“%1”。").arg(options.report));
    return options;
}

// Progress goes to standard error only when a person watches it there, on a console that
// can erase a line.
bool onTerminal()
{
    return platform::isConsole(platform::Stream::Error) &&
           platform::enableLineErasing(platform::Stream::Error);
}

void sayOnTerminal(const QString& text)
{
    platform::writeText(platform::Stream::Error, text.toUtf8());
}

// A progress line on a terminal, for runs long enough to need one: nothing in the first
// second, then at most a few updates a second, erased when the table is done.
class TerminalProgress : public ProgressObserver
{
public:
    explicit TerminalProgress(const QString& title) : m_title(title), m_enabled(onTerminal())
    {
        m_clock.start();
    }
    ~TerminalProgress() override { clear(); }
    void rowsWritten(int written, int total) override
    {
        if (!m_enabled || m_clock.elapsed() < 1000 || m_clock.elapsed() - m_lastDraw < 200)
            return;
        m_lastDraw = m_clock.elapsed();
        sayOnTerminal(
            QStringLiteral("\r\033[K%1 已写 %2 / %3 行").arg(m_title).arg(written).arg(total));
        std::fflush(stderr);
        m_drawn = true;
    }

private:
    void clear()
    {
        if (m_drawn)
            sayOnTerminal(QStringLiteral("\r\033[K"));
        m_drawn = false;
    }

    QString m_title;
    bool m_enabled;
    bool m_drawn = false;
    QElapsedTimer m_clock;
    qint64 m_lastDraw = 0;
};

// "SHEET:N" of --header-row, split at the last ":" (sheet names may hold one, N may not).
std::pair<QString, int> parseHeaderRow(const QString& value)
{
    const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    // For 工资$:2 the part after the colon gives row 2 and the part before it the sheet 工资$. Without
    // a colon ok stays false. The test below also refuses a colon in first place, which would
    // leave the sheet name empty, and rows under 1.
    const int row = colon < 0 ? 0 : value.mid(colon + 1).toInt(&ok);
    if (colon <= 0 || !ok || row < 1)
        throw UsageError(
            QStringLiteral("--header-row 的值“%1”应为 工作表:行号 的形式，行号从 1 起。")
                .arg(value));
    return {value.left(colon), row};
}

int runGenerate(const QStringList& args, Tables tables)
{
    const GenerateOptions options = parseGenerateOptions(args, tables);

    // Where the files go is settled before any work: none of them may replace an input.
    QStringList inputs{options.workbook};
    if (!options.secondWorkbook.isNull())
        inputs << options.secondWorkbook;
    // Resolved once: the save checks right before its rename that this is still where the
    // name leads, so that a link re-pointed meanwhile cannot make it replace an input.
    const WriteTarget outputTarget =
        ResolveWriteTarget(options.output, QStringLiteral("输出文件"), inputs);
    std::map<QString, WriteTarget> reportTargets;
    for (const QString& name : {options.report, options.reportJson})
        if (!name.isNull() && name != QLatin1String("-"))
            reportTargets[name] =
                ResolveWriteTarget(name, QStringLiteral("匹配报告"), inputs, true);

    WorkbookConnection connection;
    connection.Connect(options.workbook);
    // Sheet names may be given in the escaped form that `sheets` prints. The second sheet,
    // given for --second-workbook, is that workbook's whatever the first one holds.
    const QString first = unescapedName(options.first);
    const QString secondAsGiven = unescapedName(options.second);
    QString second = secondAsGiven;
    if (!options.secondWorkbook.isNull()) {
        connection.AddWorkbook(options.secondWorkbook);
        second = connection.AddedSheetName(second);
    }
    const QStringList sheetList = connection.SheetNames();
    // A sheet as the options name it: the second one also by its listed name.
    auto listedName = [&](const QString& sheet) -> QString {
        if (sheet == second || sheet == first)
            return sheet;
        if (sheet == secondAsGiven)
            return second;
        return QString();
    };
    for (const QString& value : options.headerRows) {
        const auto [sheet, row] = parseHeaderRow(value);
        const QString listed = listedName(unescapedName(sheet));
        if (listed.isNull())
            throw UsageError(
                QStringLiteral("--header-row 的工作表“%1”既不是表一（%2）也不是表二（%3）。")
                    .arg(sheet, first, second));
        connection.SetHeaderRow(listed, row);
    }

    // The sheets are found here by the names the options give, so that a missing one is
    // named as it was given, beside the sheets its workbook has.
    for (const QString& sheet : {first, second}) {
        if (!sheetList.contains(sheet)) {
            const bool added = sheet == second && !options.secondWorkbook.isNull();
            QStringList names = connection.AddedWorkbookSheetNames();
            if (!added) {
                names.clear();
                for (const QString& name : sheetList)
                    if (!connection.IsAddedSheet(name))
                        names << name;
            }
            throw EngineError::sheetMissing(added ? options.secondWorkbook : options.workbook,
                                            added ? options.second : sheet, names);
        }
    }

    GenerationRequest request;
    request.mergeSheets = {first, second};
    request.sheetList = sheetList;
    request.tickedFields.resize(sheetList.size());
    if (tables != Tables::Comparison) {
        for (const QString& tick : options.ticks) {
            // Every sheet name ends in "$", so the sheet ends at a "$:"; a name that holds
            // "$:" itself is found by trying each one.
            const qsizetype firstSplit = tick.indexOf(QLatin1String("$:"));
            if (firstSplit < 0)
                throw UsageError(
                    QStringLiteral("--tick 的值“%1”应为 工作表$:字段 的形式。").arg(tick));
            QString sheet, field;
            for (qsizetype at = firstSplit; at >= 0 && sheet.isNull();
                 at = tick.indexOf(QLatin1String("$:"), at + 1)) {
                sheet = listedName(unescapedName(tick.left(at + 1)));
                field = unescapedName(tick.mid(at + 2));
            }
            if (sheet.isNull())
                throw UsageError(
                    QStringLiteral("--tick 的工作表“%1”既不是表一（%2）也不是表二（%3）。")
                        .arg(tick.left(firstSplit + 1), first, second));
            request.tickedFields[sheetList.indexOf(sheet)] << field;
        }
    }
    request.key = KeyFields::Of(options.keys, options.secondKeys);
    request.generateSecondOnly = options.generateSecondOnly;
    request.matchOptions = options.matchOptions;
    request.markDifferences = options.markDifferences;
    request.numbersAsNumbers = options.numbersAsNumbers;
    request.sideTitles = options.sideTitles;
    // Both tables are read here, the key and the ticks checked against them; every
    // generation of this run shares them.
    MergeInput input = MakeMergeInput(request, connection);

    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    QStringList report;
    QList<MatchReport> matchReports;
    auto describe = [](const QString& title, const QString& sheet, const GenerationSummary& s) {
        return QStringLiteral("%1（%2）：匹配 %3 行，表一独有 %4 行，表二独有 %5 行")
            .arg(title, sheet)
            .arg(s.matchedRows)
            .arg(s.firstOnlyRows)
            .arg(s.secondOnlyRows);
    };
    // The match report is built only when it is asked for: each is taken before the next
    // generation, so the tables it reads are never kept longer than one generation.
    const bool wantReport = !options.report.isNull() || !options.reportJson.isNull();
    // A refusal of the merged table comes before the comparison is spent on it.
    if (tables != Tables::Comparison) {
        try {
            CheckMergedTableInput(input);
        } catch (const NoTickedFieldRefusal& refusal) {
            throw MergeRefusal(
                NoTickedFieldRefusal::Message(refusal.firstSheet(), refusal.secondSheet(),
                                              QStringLiteral("用 --tick 表一或表二$:字段 勾选")));
        }
    }
    // Each table with its progress line, its line of counts and, when asked for, its report.
    const auto generate = [&](const QString& title, const QString& sheet, auto generator) {
        TerminalProgress progress(title);
        const GenerationSummary summary = EngineError::guardMemory(
            QStringLiteral("生成") + title, [&] { return generator(input, link, progress); });
        report << describe(title, sheet, summary);
        if (wantReport) {
            matchReports << summary.report;
            matchReports.last().normalizeHow = QStringLiteral("给出 --normalize ");
        }
    };
    if (tables != Tables::Merged)
        generate(QStringLiteral("并列对比表"), QStringLiteral("Sheet1"), GenerateComparisonTable);
    if (tables != Tables::Comparison)
        generate(QStringLiteral("合并表"), QStringLiteral("Sheet2"), GenerateMergedTable);
    // Nothing more is read from the workbooks: their files go before the save, which needs
    // memory of its own.
    input.openTable = nullptr;
    connection.Close();
    // Report files are written beside the workbook but only kept once it is saved.
    QByteArray toStandardOutput;
    // JSON on standard output stands alone there, so that a script can parse it whole.
    if (options.reportJson != QLatin1String("-"))
        for (const QString& line : report)
            toStandardOutput += line.toUtf8() + '\n';
    ReportFiles reportFiles;
    const std::pair<QString, QByteArray> reports[] = {
        {options.report,
         options.report.isNull() ? QByteArray() : MatchReportsText(matchReports).toUtf8()},
        {options.reportJson,
         options.reportJson.isNull() ? QByteArray() : MatchReportsJson(matchReports)}};
    for (const auto& [name, content] : reports) {
        if (name.isNull())
            continue;
        if (name == QLatin1String("-"))
            toStandardOutput += content;
        else
            reportFiles.add(reportTargets.at(name), content);
    }
    // Saved only once every table is complete, so a failure leaves no file behind.
    const bool showProgress = onTerminal();
    const auto clearProgress = [&] {
        if (showProgress)
            sayOnTerminal(QStringLiteral("\r\033[K"));
    };
    if (showProgress) // a large table takes longer to save than to generate
        sayOnTerminal(QStringLiteral("正在保存 %1 ……")
                          .arg(platform::displayName(QDir::toNativeSeparators(options.output))));
    // Whatever goes to standard output or into a device is written before the workbook
    // takes its place: a report that cannot be written leaves no workbook.
    const auto beforeReplace = [&] {
        clearProgress();
        reportFiles.writeStreams();
        WriteStandardOutput(toStandardOutput);
        FinishStandardOutput();
    };
    try {
        EngineError::guardMemory(QStringLiteral("保存“%1”").arg(options.output), [&] {
            SaveWorkbookAsXlsx(workbook, outputTarget, beforeReplace);
        });
    } catch (...) {
        clearProgress();
        throw;
    }
    reportFiles.commit();
    return 0;
}

} // namespace

int ExitStatusFor(ErrorKind kind)
{
    return kind == ErrorKind::Usage ? 2 : 1;
}

int runCommand(const QStringList& args)
{
    if (args.isEmpty())
        throw UsageError(QStringLiteral("缺少命令。"));
    const QString command = args.first();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        WriteStandardOutput(kHelp);
        return 0;
    }
    if (command == QLatin1String("--version")) {
        WriteStandardOutput("qinghe-merge-cli " QINGHE_VERSION "\n");
        return 0;
    }
    if (command == QLatin1String("sheets")) {
        expectArgs(args, 2, "sheets WORKBOOK");
        WorkbookConnection connection;
        connection.Connect(args[1], WorkbookUse::SheetNames);
        for (const QString& name : connection.SheetNames())
            printLine(escapedName(name));
        return 0;
    }
    if (command == QLatin1String("fields")) {
        const bool withRow = args.size() == 5 && args[3] == QLatin1String("--header-row");
        if (!withRow)
            expectArgs(args, 3, "fields WORKBOOK SHEET [--header-row SHEET:N]");
        WorkbookConnection connection;
        connection.Connect(args[1]);
        const QString sheetName = unescapedName(args[2]);
        if (withRow) {
            const auto [sheet, row] = parseHeaderRow(args[4]);
            if (unescapedName(sheet) != sheetName)
                throw UsageError(QStringLiteral("--header-row 的工作表“%1”不是要列出的工作表“%2”。")
                                     .arg(sheet, args[2]));
            connection.SetHeaderRow(sheetName, row);
        }
        SheetTable table(&connection);
        table.Open(sheetName, SheetTable::Reading::FieldsOnly);
        for (int f = 0; f < table.FieldCount(); ++f)
            printLine(escapedName(table.FieldName(f)));
        FinishStandardOutput(); // the fields before the note about the header on standard error
        if (HeaderMoved(table))
            platform::writeText(platform::Stream::Error,
                                QStringLiteral("表头在%1\n")
                                    .arg(HeaderRowsText(table.HeaderRow(), table.HeaderRowCount()))
                                    .toUtf8());
        return 0;
    }
    if (command == QLatin1String("merge"))
        return runGenerate(args, Tables::Merged);
    if (command == QLatin1String("compare"))
        return runGenerate(args, Tables::Comparison);
    if (command == QLatin1String("both"))
        return runGenerate(args, Tables::Both);
    throw UsageError(QStringLiteral("未知的命令“%1”。").arg(command));
}
