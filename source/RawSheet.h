#pragma once

#include "source/ByteSource.h"
#include "source/CellValue.h"

#include <QString>
#include <memory>
#include <vector>

// A worksheet as a reader delivers it: only the cells that exist, 0-based positions, in any
// order. A later cell at the same position replaces an earlier one. Cells that carry only
// formatting are not delivered at all.
struct RawCell
{
    quint32 row = 0;
    quint32 column = 0;
    CellValue value;
};

// A merged range of cells, 0-based and inclusive, as the workbook declares it.
struct MergedRange
{
    quint32 firstRow = 0;
    quint32 lastRow = 0;
    quint32 firstColumn = 0;
    quint32 lastColumn = 0;
};

struct RawSheet
{
    std::vector<RawCell> cells;
    std::vector<MergedRange> merges;
};

// One opened workbook file. Worksheets only (chart, macro and dialog sheets are not tables),
// in the workbook's own order; a sheet is decoded when it is asked for.
class WorkbookFile
{
public:
    virtual ~WorkbookFile() = default;
    virtual std::vector<QString> worksheetNames() const = 0;
    virtual RawSheet readSheet(int index) const = 0; // throws EngineError
};

// Opens a workbook by its content (compound-file .xls, or zip-based .xlsx), not its name.
// Throws EngineError with a Chinese message that names the file and the reason.
std::unique_ptr<WorkbookFile> openWorkbookFile(const QString& path);

// The readers behind openWorkbookFile. They keep the source for as long as the workbook is
// open and read from it only what a step needs, when it needs it.
std::unique_ptr<WorkbookFile> openXlsWorkbook(std::shared_ptr<const ByteSource> source);
std::unique_ptr<WorkbookFile> openXlsxWorkbook(std::shared_ptr<const ByteSource> source);
// The same over a whole file already in memory (fuzzing, tests); `path` is for messages.
std::unique_ptr<WorkbookFile> openXlsWorkbook(const QByteArray& bytes, const QString& path);
std::unique_ptr<WorkbookFile> openXlsxWorkbook(const QByteArray& bytes, const QString& path);
