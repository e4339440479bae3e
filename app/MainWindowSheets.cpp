// Steps ① and ② of the main window: choosing the workbook, the sheet list with its pages and
// field check lists, the preview of a sheet, and ticking or clearing a whole sheet.
#include "app/MainWindow.h"

#include "app/HandlerErrors.h"
#include "app/RememberedFolders.h"
#include "app/SheetTableModel.h"
#include "app/UiSeams.h"

#include "source/EngineError.h"
#include "source/HeaderRow.h"
#include "source/RawSheet.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Marks a sheet entry of the added workbook: the entry knows its workbook, whatever its
// text looks like.
constexpr int kAddedWorkbookRole = Qt::UserRole + 1;
const QString BadSheetSuffix = QStringLiteral("\n\n【数据表名称错误或已经损坏!】");
} // namespace

void MainWindow::onChooseWorkbookClicked()
{
    const QString chosen = UiSeams::getOpenFileName(this, workbookDialogTitle(), workbookFilter(),
                                                    RememberedFolders::openFolder());
    RememberedFolders::rememberOpenFolder(chosen);
    OpenWorkbook(chosen);
}

void MainWindow::OpenWorkbook(const QString& chosen)
{
    // A cancelled dialog changes nothing: the workbook in use keeps its pages and ticks.
    if (chosen.isEmpty())
        return;
    const QString path = QFileInfo(chosen).absoluteFilePath();
    reportingErrors(this, [this, &path] {
        // Read before anything is replaced: a workbook that fails to open (damaged, protected
        // by a password) leaves the one in use as it was, with its pages and ticks.
        workbook.Attach(openWorkbookFile(path), path);
        WorkbookPath = path;
        setStatusText(0, QStringLiteral("您本次选择的文件是:") +
                             QDir::toNativeSeparators(WorkbookPath));
        resetStepThree();
        sheetList->clear();
        sheetList->addItems(workbook.SheetNames());
        // A long name does not fit the list: its tooltip shows it whole.
        for (int i = 0; i < sheetList->count(); ++i)
            sheetList->item(i)->setToolTip(sheetList->item(i)->text());
        // The first sheet is the current one, selected, and the one previewed.
        if (sheetList->count() > 0)
            sheetList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        buildSheetPages();
    });
    applyTabChain();
}

void MainWindow::buildSheetPages()
{
    const QScopedValueRollback<bool> settingPage(m_settingPage, true);
    // Every old page (with its check list) goes before the first new one is made, so that
    // the names fieldCheckList0, fieldCheckList1 … are free again.
    removeSheetPagesFrom(0);
    addSheetPages(0);
    if (fieldPages->count() > 0)
        fieldPages->setCurrentIndex(0);
    showHeaderRow();
}

void MainWindow::removeSheetPagesFrom(int from)
{
    // Out of the lists before it goes: removing a tab changes the page shown, whose handler
    // reads the lists.
    while (m_sheetPages.size() > from)
        m_sheetPages.removeLast();
    while (m_fieldCheckLists.size() > from)
        m_fieldCheckLists.removeLast();
    while (fieldPages->count() > from) {
        QWidget* page = fieldPages->widget(fieldPages->count() - 1);
        fieldPages->removeTab(fieldPages->count() - 1);
        delete page;
    }
}

void MainWindow::addSheetPages(int from)
{
    for (int i = from; i < sheetList->count(); ++i) {
        const QString sheetName = sheetList->item(i)->text();
        auto* page = new QWidget;
        m_sheetPages << page;
        fieldPages->addTab(page, sheetName);
        fieldPages->setTabToolTip(i, sheetName);

        // Where the header stands, when a title (or a chosen row) puts it below the first row.
        auto* headerLine = new QLabel(page);
        headerLine->setObjectName(QStringLiteral("headerRowLine%1").arg(i));
        headerLine->setStyleSheet(QStringLiteral("color: rgb(128,0,0);"));
        headerLine->hide();
        auto* checkList = new QListWidget(page);
        checkList->setObjectName(QStringLiteral("fieldCheckList%1").arg(i));
        checkList->setProperty("tag", i);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->setSpacing(0);
        pageLayout->addWidget(headerLine);
        pageLayout->addWidget(checkList);
        m_fieldCheckLists << checkList;

        openPreview(sheetName);
        fillSheetPage(i);
    }
    // Every new sheet was opened in turn; the grid comes back to the current one.
    if (sheetList->currentItem() && m_fieldCheckLists.size() == sheetList->count())
        openPreview(sheetList->currentItem()->text());
}

void MainWindow::fillSheetPage(int index)
{
    QListWidget* checkList = m_fieldCheckLists[index];
    checkList->clear();
    for (int field = 0; field < previewTable.FieldCount(); ++field) {
        auto* item = new QListWidgetItem(previewTable.FieldName(field), checkList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    checkList->setProperty("headerRow", previewTable.HeaderRow());
    checkList->setProperty("lastRow", std::max(1, previewTable.LastSheetRow()));
    auto* headerLine = m_sheetPages[index]->findChild<QLabel*>();
    const bool moved = HeaderMoved(previewTable);
    headerLine->setText(
        moved ? QStringLiteral("表头：%1（上面是标题）")
                    .arg(HeaderRowsText(previewTable.HeaderRow(), previewTable.HeaderRowCount()))
              : QString());
    headerLine->setVisible(moved);
    checkList->setProperty("headerNote", HeaderNote(previewTable));
}

void MainWindow::showHeaderRow()
{
    const int index = sheetList->currentRow();
    const QSignalBlocker blocker(headerRowBox);
    if (index < 0 || index >= m_fieldCheckLists.size()) {
        headerRowBox->setRange(1, 1);
        headerRowBox->setValue(1);
    } else {
        const QListWidget* checkList = m_fieldCheckLists[index];
        headerRowBox->setRange(1, std::max(1, checkList->property("lastRow").toInt()));
        headerRowBox->setValue(std::max(1, checkList->property("headerRow").toInt()));
    }
    applyState();
}

void MainWindow::onHeaderRowChanged(int row)
{
    const int index = sheetList->currentRow();
    if (index < 0 || index >= m_fieldCheckLists.size() ||
        m_fieldCheckLists[index]->property("headerRow").toInt() == row)
        return;
    reportingErrors(this, [&] {
        const QString sheetName = sheetList->item(index)->text();
        workbook.SetHeaderRow(sheetName, row);
        // The names change with the row, so the sheet's ticks go; the preview shows the sheet
        // as it now reads.
        openPreview(sheetName);
        fillSheetPage(index);
    });
    showHeaderRow();
}

void MainWindow::dropSheetsFrom(int from)
{
    for (int i = sheetList->count() - 1; i >= from; --i)
        delete sheetList->takeItem(i);
    removeSheetPagesFrom(from);
}

int MainWindow::firstAddedSheet() const
{
    int index = 0;
    while (index < sheetList->count() && !sheetList->item(index)->data(kAddedWorkbookRole).toBool())
        ++index;
    return std::min<int>(index, int(m_fieldCheckLists.size()));
}

void MainWindow::onAddWorkbookClicked()
{
    const QString chosen =
        UiSeams::getOpenFileName(this, QStringLiteral("请选择要添加的工作簿"), workbookFilter(),
                                 RememberedFolders::openFolder());
    if (chosen.isEmpty())
        return;
    RememberedFolders::rememberOpenFolder(chosen);
    reportingErrors(this, [&] {
        if (!workbook.Connected())
            throw EngineError(ErrorKind::Other,
                              QStringLiteral("请先用“①选择EXCEL”选择第一个工作簿，再添加工作簿。"));
        const QString path = QFileInfo(chosen).absoluteFilePath();
        if (path == QFileInfo(WorkbookPath).absoluteFilePath())
            throw EngineError(ErrorKind::Other,
                              QStringLiteral("“%1”已经是第一个工作簿，不必再添加。").arg(path));
        // The first workbook's sheets keep their pages and ticks; an earlier added workbook's
        // pages make way for the new one's.
        const int firstAdded = firstAddedSheet();
        workbook.AddWorkbook(path);
        dropSheetsFrom(firstAdded);
        for (const QString& name : workbook.SheetNames())
            if (workbook.IsAddedSheet(name)) {
                auto* item = new QListWidgetItem(name, sheetList);
                item->setData(kAddedWorkbookRole, true);
            }
        addSheetPages(firstAdded);
    });
    showHeaderRow();
}

void MainWindow::onRemoveWorkbookClicked()
{
    if (!workbook.HasAddedWorkbook())
        return;
    const int firstAdded = firstAddedSheet();
    const bool previewingAdded = workbook.IsAddedSheet(previewTable.SheetName());
    workbook.RemoveAddedWorkbook();
    dropSheetsFrom(firstAdded);
    if (previewingAdded) {
        m_previewModel->beginTableChange();
        previewTable.Close();
        m_previewModel->endTableChange();
    }
    showHeaderRow();
}

void MainWindow::openPreview(const QString& sheetName)
{
    previewCaption->clear();
    m_previewModel->beginTableChange();
    try {
        previewTable.Open(sheetName);
    } catch (...) {
        m_previewModel->endTableChange();
        throw;
    }
    m_previewModel->endTableChange();
    previewCaption->setText(QStringLiteral("预览：") + sheetName);
    for (int column = 0; column < m_previewModel->columnCount(); ++column) {
        previewGrid->setColumnWidth(column, 100);
        m_previewModel->setColumnAlignment(column, Qt::AlignLeft);
    }
    // The table's cursor stands on its first record: that is the grid's current row (under
    // the greyed rows above the header).
    if (previewTable.RecordCount() > 0)
        previewGrid->selectRow(previewTable.RowsAboveHeader());
}

void MainWindow::onSheetListClicked()
{
    // A control-click on the only selected item would leave nothing to preview: the item
    // that has the focus stays selected.
    if (sheetList->selectedItems().isEmpty() && sheetList->currentItem())
        sheetList->currentItem()->setSelected(true);
    reportingErrors(
        this,
        [this] {
            m_previewModel->beginTableChange();
            previewTable.Close();
            m_previewModel->endTableChange();
            QString sheetName;
            if (!sheetList->selectedItems().isEmpty() && sheetList->currentItem())
                sheetName = sheetList->currentItem()->text();
            openPreview(sheetName);
        },
        [this](const QString& text) { UiSeams::information(this, text + BadSheetSuffix); });
    showPage(sheetList->currentRow());
    showHeaderRow();
}

void MainWindow::showPage(int index)
{
    if (index < 0 || index >= fieldPages->count())
        return;
    const QScopedValueRollback<bool> settingPage(m_settingPage, true);
    fieldPages->setCurrentIndex(index);
}

void MainWindow::onFieldPageChanged(int index)
{
    if (m_settingPage || index < 0 || index >= sheetList->count())
        return;
    // The list and the grid follow the page: all three show the same sheet.
    sheetList->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    onSheetListClicked();
}

void MainWindow::setCurrentSheetTicks(bool ticked)
{
    const int index = sheetList->currentRow();
    if (index < 0 || index >= m_fieldCheckLists.size())
        return;
    QListWidget* checkList = m_fieldCheckLists[index];
    for (int i = 0; i < checkList->count(); ++i)
        checkList->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void MainWindow::onTickAllClicked()
{
    setCurrentSheetTicks(true);
}

void MainWindow::onClearAllClicked()
{
    setCurrentSheetTicks(false);
}
