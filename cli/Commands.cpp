#include "cli/Commands.h"

#include "source/SheetTable.h"
#include "source/WorkbookConnection.h"

#include <cstdio>

namespace {

const char kHelp[] = R"(qinghe-merge-cli — 青禾电子表格合并工具的命令行版本

用法:
  qinghe-merge-cli sheets WORKBOOK
      列出工作簿中的工作表，每行一个，名称后带 "$"，按名称排序（不分大小写）。
  qinghe-merge-cli fields WORKBOOK SHEET
      按列的顺序列出工作表 SHEET（如 "工资$"）的字段名，每行一个。
  qinghe-merge-cli --help
      显示本说明。

输出为 UTF-8。出错时在标准错误上说明原因，退出码为 1；命令行用法错误时退出码为 2。
)";

void printLine(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

void expectArgs(const QStringList& args, int count, const char* usage)
{
    if (args.size() != count)
        throw UsageError(QStringLiteral("参数个数不对。用法: qinghe-merge-cli %1")
                             .arg(QString::fromUtf8(usage)));
}

} // namespace

int runCommand(const QStringList& args)
{
    if (args.isEmpty())
        throw UsageError(QStringLiteral("缺少命令。"));
    const QString command = args.first();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (command == QLatin1String("sheets")) {
        expectArgs(args, 2, "sheets WORKBOOK");
        WorkbookConnection connection;
        connection.Connect(args[1]);
        for (const QString& name : connection.SheetNames())
            printLine(name);
        return 0;
    }
    if (command == QLatin1String("fields")) {
        expectArgs(args, 3, "fields WORKBOOK SHEET");
        WorkbookConnection connection;
        connection.Connect(args[1]);
        SheetTable table(&connection);
        table.Open(args[2]);
        for (int f = 0; f < table.FieldCount(); ++f)
            printLine(table.FieldName(f));
        return 0;
    }
    throw UsageError(QStringLiteral("未知的命令“%1”。").arg(command));
}
