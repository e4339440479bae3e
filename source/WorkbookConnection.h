#pragma once

#include "source/RawSheet.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

// The one connection to the chosen workbook. Every SheetTable opens its sheet through it.
class WorkbookConnection
{
public:
    WorkbookConnection();
    ~WorkbookConnection();

    // Closes any open workbook and opens the file.
    // On failure the connection is left closed and the error is raised.
    void Connect(const QString& workbookPath, WorkbookUse use = WorkbookUse::Sheets);
    // Takes an already opened workbook file in place of reading one from the path.
    void Attach(std::unique_ptr<WorkbookFile> file, const QString& workbookPath);
    void Close();
    bool Connected() const { return m_file != nullptr; }
    QString WorkbookPath() const { return m_path; }

    // The worksheets, each name with "$" appended, sorted by name ignoring letter case; then
    // those of the added workbook, each as AddedSheetName gives it, sorted the same way.
    QStringList SheetNames() const;
    // Reads one worksheet by its listed name (with "$"). Throws when missing or damaged.
    // With `outline`, only what WorkbookFile::readSheetOutline gives of it.
    RawSheet ReadSheet(const QString& sheetName, const FullRows* outline = nullptr) const;
    // Whether ReadSheet of these two listed names may run on two threads at once: sheets of
    // the two workbooks always may, two of one workbook where its reader allows it.
    bool ReadsAtOnce(const QString& first, const QString& second) const;

    // The header row chosen for a sheet (worksheet row from 1), or 0 for the one the table
    // proposes. Kept until the next Connect; every table opened on the sheet uses it.
    void SetHeaderRow(const QString& sheetName, int headerRow);
    int HeaderRowOf(const QString& sheetName) const { return m_headerRows.value(sheetName, 0); }

    // A second workbook whose sheets join the list: it has a connection of its own, and its
    // sheets are named "文件名｜工作表$". Should a sheet of the first workbook be named so
    // itself, the added ones are named "文件名（2）｜工作表$" (and so on): every listed name
    // belongs to one workbook. Replaces an earlier added workbook; Connect and Close remove
    // it. On failure the earlier state stays and the error (naming the file) is raised.
    void AddWorkbook(const QString& workbookPath);
    void RemoveAddedWorkbook();
    bool HasAddedWorkbook() const { return m_added != nullptr; }
    QString AddedWorkbookPath() const;
    // How a sheet of the added workbook (its own name, with "$") is listed.
    QString AddedSheetName(const QString& sheetName) const { return m_addedPrefix + sheetName; }
    // The added workbook's sheets under their own names, sorted as SheetNames sorts them.
    QStringList AddedWorkbookSheetNames() const;
    // Whether the listed name is a sheet of the added workbook.
    bool IsAddedSheet(const QString& sheetName) const;
    // Changes whenever what a table opened on the connection reads may have changed (another
    // file, a header row chosen, a workbook added or removed): tables kept from before are
    // good while it stays.
    quint64 Revision() const { return m_revision; }

private:
    std::unique_ptr<WorkbookFile> m_file;
    std::vector<QString> m_names; // the file's worksheet names, in its own order
    QString m_path;
    QHash<QString, int> m_headerRows;
    std::unique_ptr<WorkbookConnection> m_added;
    QString m_addedPrefix;      // "文件名｜"
    QSet<QString> m_addedNames; // the added workbook's sheets, as it lists them
    quint64 m_revision = 0;
};
