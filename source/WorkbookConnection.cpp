#include "source/WorkbookConnection.h"

#include "source/EngineError.h"

#include <QFileInfo>
#include <algorithm>

WorkbookConnection::WorkbookConnection() = default;
WorkbookConnection::~WorkbookConnection() = default;

void WorkbookConnection::Connect(const QString& workbookPath, WorkbookUse use)
{
    Close();
    Attach(EngineError::guardMemory(QStringLiteral("读取工作簿“%1”").arg(workbookPath),
                                    [&] { return openWorkbookFile(workbookPath, use); }),
           workbookPath);
}

void WorkbookConnection::Attach(std::unique_ptr<WorkbookFile> file, const QString& workbookPath)
{
    Close();
    std::vector<QString> names = file->worksheetNames();
    // Sheets are opened by name, so of two sheets with one name (only a damaged workbook has
    // them) the second could never be reached: refused rather than silently half read.
    std::vector<QString> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    if (const auto twice = std::adjacent_find(sorted.begin(), sorted.end()); twice != sorted.end())
        throw EngineError::damaged(workbookPath,
                                   QStringLiteral("有两个工作表同名，都叫“%1”").arg(*twice));
    m_names = std::move(names);
    m_file = std::move(file);
    m_path = workbookPath;
    ++m_revision;
}

void WorkbookConnection::Close()
{
    RemoveAddedWorkbook();
    m_file.reset();
    m_names.clear();
    m_path.clear();
    m_headerRows.clear();
    ++m_revision;
}

void WorkbookConnection::SetHeaderRow(const QString& sheetName, int headerRow)
{
    if (headerRow > 0)
        m_headerRows.insert(sheetName, headerRow);
    else
        m_headerRows.remove(sheetName);
    ++m_revision;
}

QStringList WorkbookConnection::SheetNames() const
{
    QStringList names;
    for (const QString& name : m_names)
        names << name + QLatin1Char('$');
    // The "$" takes part in the comparison: "A 1$" comes before "A$", as a blank sorts below "$".
    // Names differing only in case fall back to code order, "Data$" before "data$".
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    if (m_added)
        for (const QString& name : m_added->SheetNames())
            names << m_addedPrefix + name;
    return names;
}

void WorkbookConnection::AddWorkbook(const QString& workbookPath)
{
    auto added = std::make_unique<WorkbookConnection>();
    added->Connect(workbookPath);
    RemoveAddedWorkbook();
    const QStringList addedNames = added->SheetNames();
    m_added = std::move(added);
    m_addedNames = QSet<QString>(addedNames.begin(), addedNames.end());
    // A prefix that begins none of the first workbook's names, so that a listed name says
    // by itself which workbook its sheet is in.
    const QString fileName = QFileInfo(workbookPath).fileName();
    const QChar bar(0xFF5C);
    m_addedPrefix = fileName + bar;
    for (int n = 2;
         std::any_of(m_names.begin(), m_names.end(),
                     [&](const QString& name) { return name.startsWith(m_addedPrefix); });
         ++n)
        m_addedPrefix = QStringLiteral("%1（%2）").arg(fileName).arg(n) + bar;
    ++m_revision;
}

void WorkbookConnection::RemoveAddedWorkbook()
{
    if (!m_added)
        return;
    for (auto it = m_headerRows.begin(); it != m_headerRows.end();)
        it = it.key().startsWith(m_addedPrefix) ? m_headerRows.erase(it) : std::next(it);
    m_added.reset();
    m_addedPrefix.clear();
    m_addedNames.clear();
    ++m_revision;
}

QString WorkbookConnection::AddedWorkbookPath() const
{
    return m_added ? m_added->WorkbookPath() : QString();
}

QStringList WorkbookConnection::AddedWorkbookSheetNames() const
{
    return m_added ? m_added->SheetNames() : QStringList();
}

bool WorkbookConnection::IsAddedSheet(const QString& sheetName) const
{
    return m_added && sheetName.startsWith(m_addedPrefix) &&
           m_addedNames.contains(sheetName.mid(m_addedPrefix.size()));
}

RawSheet WorkbookConnection::ReadSheet(const QString& sheetName, const FullRows* outline) const
{
    if (IsAddedSheet(sheetName))
        return m_added->ReadSheet(sheetName.mid(m_addedPrefix.size()), outline);
    if (!m_file)
        throw EngineError(ErrorKind::Other,
                          QStringLiteral("尚未打开工作簿，无法读取工作表“%1”。").arg(sheetName));
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] + QLatin1Char('$') == sheetName)
            return EngineError::guardMemory(
                QStringLiteral("读取工作簿“%1”的工作表“%2”").arg(m_path, sheetName), [&] {
                    return outline ? m_file->readSheetOutline(int(i), *outline)
                                   : m_file->readSheet(int(i));
                });
    throw EngineError::sheetMissing(m_path, sheetName);
}

bool WorkbookConnection::ReadsAtOnce(const QString& first, const QString& second) const
{
    const bool added = IsAddedSheet(first);
    if (added != IsAddedSheet(second))
        return true;
    if (added)
        return m_added->ReadsAtOnce(first.mid(m_addedPrefix.size()),
                                    second.mid(m_addedPrefix.size()));
    return m_file && m_file->readsSheetsAtOnce();
}
