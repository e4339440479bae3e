#pragma once

#include "output/OutputWorkbook.h"
#include "output/XlsxWriter.h"

#include <QList>
#include <QStringList>

// A small staff workbook for keys of several fields: in Sheet1 two staff members share the
// name 张三 and are told apart by 工号; Sheet2 calls its key fields 职工姓名 and 员工编号 and
// lists the two 张三 the other way round. Cells "n:…" are numbers, the others texts.
inline void writeKeysWorkbook(const QString& path)
{
    const QList<QStringList> sheets[] = {{{"姓名", "工号", "工资"},
                                          {"张三", "001", "n:5000"},
                                          {"张三", "002", "n:6000"},
                                          {"李四", "003", "n:4000"}},
                                         {{"职工姓名", "员工编号", "奖金"},
                                          {"张三", "002", "n:20"},
                                          {"张三", "001", "n:10"},
                                          {"王五", "004", "n:40"}}};
    OutputWorkbook workbook;
    for (int sheet = 0; sheet < 2; ++sheet) {
        const QList<QStringList>& rows = sheets[sheet];
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c) {
                const QString& text = rows[r][c];
                workbook.setCellValue(sheet, r + 1, c + 1,
                                      text.startsWith("n:")
                                          ? CellValue::fromNumber(text.mid(2).toDouble())
                                          : CellValue::fromText(text));
            }
    }
    SaveWorkbookAsXlsx(workbook, path);
}
