#include "source/EngineError.h"
#include "source/RawSheet.h"

std::unique_ptr<WorkbookFile> openXlsxWorkbook(const QByteArray&, const QString& path)
{
    throw EngineError(QStringLiteral("暂不能读取 .xlsx 文件“%1”。").arg(path));
}
