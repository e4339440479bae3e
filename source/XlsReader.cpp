#include "source/EngineError.h"
#include "source/RawSheet.h"

std::unique_ptr<WorkbookFile> openXlsWorkbook(const QByteArray&, const QString& path)
{
    throw EngineError(QStringLiteral("暂不能读取 .xls 文件“%1”。").arg(path));
}
