#include "source/WorkbookConnection.h"

#include "source/EngineError.h"

#include <algorithm>

WorkbookConnection::WorkbookConnection() = default;
WorkbookConnection::~WorkbookConnection() = default;

QString WorkbookConnection::BuildConnectionString(const QString& workbookPath)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + workbookPath +
           QStringLiteral(";Extended Properties=IMEX=1;Excel 8.0;Persist Security Info=False");
}

void WorkbookConnection::Connect(const QString& workbookPath)
{
    Close();
    m_connectionString = BuildConnectionString(workbookPath);
    // The path goes to the reader as it is: parsing it back out of the connection string
    // would break on paths that hold ";" or "=".
    Attach(openWorkbookFile(workbookPath), workbookPath);
}

void WorkbookConnection::Attach(std::unique_ptr<WorkbookFile> file, const QString& workbookPath)
{
    Close();
    m_connectionString = BuildConnectionString(workbookPath);
    m_names = file->worksheetNames();
    m_file = std::move(file);
    m_path = workbookPath;
}

void WorkbookConnection::Close()
{
    m_file.reset();
    m_names.clear();
    m_path.clear();
}

QStringList WorkbookConnection::SheetNames() const
{
    QStringList names;
    for (const QString& name : m_names)
        names << name + QLatin1Char('$');
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

RawSheet WorkbookConnection::ReadSheet(const QString& sheetName) const
{
    if (!m_file)
        throw EngineError(ErrorKind::Other,
                          QStringLiteral("尚未打开工作簿，无法读取工作表“%1”。").arg(sheetName));
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] + QLatin1Char('$') == sheetName)
            return m_file->readSheet(int(i));
    throw EngineError::sheetMissing(m_path, sheetName);
}
