#pragma once

#include "source/RawSheet.h"

#include <QString>
#include <QStringList>
#include <memory>

// The one connection to the chosen workbook. Every SheetTable opens its sheet through it.
class WorkbookConnection
{
public:
    WorkbookConnection();
    ~WorkbookConnection();

    // Closes any open workbook, builds the connection string for the path and opens the file.
    // On failure the connection is left closed and the error is raised.
    void Connect(const QString& workbookPath);
    // Takes an already opened workbook file in place of reading one from the path.
    void Attach(std::unique_ptr<WorkbookFile> file, const QString& workbookPath);
    void Close();
    bool Connected() const { return m_file != nullptr; }
    QString ConnectionString() const { return m_connectionString; }
    QString WorkbookPath() const { return m_path; }

    // The worksheets, each name with "$" appended, sorted by name ignoring letter case.
    QStringList SheetNames() const;
    // Reads one worksheet by its listed name (with "$"). Throws when missing or damaged.
    RawSheet ReadSheet(const QString& sheetName) const;

    static QString BuildConnectionString(const QString& workbookPath);

private:
    std::unique_ptr<WorkbookFile> m_file;
    std::vector<QString> m_names; // the file's worksheet names, in its own order
    QString m_path;
    QString m_connectionString;
};
