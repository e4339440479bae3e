// Steps ① and ② of the main window: choosing the workbook, the sheet list with its pages and
// field check lists, the preview of a sheet, and ticking or clearing a whole sheet.
#include "app/Unit1.h"

#include "app/HandlerErrors.h"
#include "app/RememberedFolders.h"
#include "app/SheetTableModel.h"
#include "app/UiSeams.h"

#include "source/EngineError.h"
#include "source/HeaderRow.h"
#include "source/RawSheet.h"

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
const QString BadSheetSuffix = QStringLiteral("\n\n【数据表名称错误或已经损坏!】");
} // namespace

void TMainForm::SpeedButton1Click()
{
    const QString chosen = UiSeams::getOpenFileName(this, workbookDialogTitle(), workbookFilter(),
                                                    RememberedFolders::openFolder());
    RememberedFolders::rememberOpenFolder(chosen);
    OpenWorkbook(chosen);
}

void TMainForm::OpenWorkbook(const QString& chosen)
{
    // A cancelled dialog changes nothing: the workbook in use keeps its pages and ticks.
    if (chosen.isEmpty())
        return;
    const QString path = QFileInfo(chosen).absoluteFilePath();
    reportingErrors(this, [this, &path] {
        // Read before anything is replaced: a workbook that fails to open (damaged, protected
        // by a password) leaves the one in use as it was, with its pages and ticks.
        ADOCExcel.Attach(openWorkbookFile(path), path);
        WorkbookPath = path;
        setStatusText(0, QStringLiteral("您本次选择的文件是:") + WorkbookPath);
        resetStepThree();
        RzListBox1->clear();
        RzListBox1->addItems(ADOCExcel.SheetNames());
        // A long name does not fit the list: its tooltip shows it whole.
        for (int i = 0; i < RzListBox1->count(); ++i)
            RzListBox1->item(i)->setToolTip(RzListBox1->item(i)->text());
        // The first sheet is the current one, selected, and the one previewed.
        if (RzListBox1->count() > 0)
            RzListBox1->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        buildSheetPages();
    });
    applyTabChain();
}

void TMainForm::buildSheetPages()
{
    const QScopedValueRollback<bool> settingPage(m_settingPage, true);
    // Every old page (with its check list) goes before the first new one is made, so that
    // the names tcheck0, tcheck1 … are free again.
    removeSheetPagesFrom(0);
    addSheetPages(0);
    if (PageControl1->count() > 0)
        PageControl1->setCurrentIndex(0);
    btnRemoveWorkbook->setEnabled(ADOCExcel.HasAddedWorkbook());
    showHeaderRow();
}

void TMainForm::removeSheetPagesFrom(int from)
{
    while (PageControl1->count() > from) {
        QWidget* page = PageControl1->widget(PageControl1->count() - 1);
        PageControl1->removeTab(PageControl1->count() - 1);
        delete page;
    }
    while (m_sheetPages.size() > from)
        m_sheetPages.removeLast();
    while (m_fieldCheckLists.size() > from)
        m_fieldCheckLists.removeLast();
}

void TMainForm::addSheetPages(int from)
{
    for (int i = from; i < RzListBox1->count(); ++i) {
        const QString sheetName = RzListBox1->item(i)->text();
        auto* page = new QWidget;
        m_sheetPages << page;
        PageControl1->addTab(page, sheetName);
        PageControl1->setTabToolTip(i, sheetName);

        // Where the header stands, when a title (or a chosen row) puts it below the first row.
        auto* headerLine = new QLabel(page);
        headerLine->setObjectName(QStringLiteral("lbHeaderRow%1").arg(i));
        headerLine->setStyleSheet(QStringLiteral("color: rgb(128,0,0);"));
        headerLine->hide();
        auto* checkList = new QListWidget(page);
        checkList->setObjectName(QStringLiteral("tcheck%1").arg(i));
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
    if (RzListBox1->currentItem() && m_fieldCheckLists.size() == RzListBox1->count())
        openPreview(RzListBox1->currentItem()->text());
}

void TMainForm::fillSheetPage(int index)
{
    QListWidget* checkList = m_fieldCheckLists[index];
    checkList->clear();
    for (int field = 0; field < ADOTableExcel.FieldCount(); ++field) {
        auto* item = new QListWidgetItem(ADOTableExcel.FieldName(field), checkList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    checkList->setProperty("headerRow", ADOTableExcel.HeaderRow());
    checkList->setProperty("lastRow", std::max(1, ADOTableExcel.LastSheetRow()));
    auto* headerLine = m_sheetPages[index]->findChild<QLabel*>();
    const bool moved = HeaderMoved(ADOTableExcel);
    headerLine->setText(
        moved ? QStringLiteral("表头：%1（上面是标题）")
                    .arg(HeaderRowsText(ADOTableExcel.HeaderRow(), ADOTableExcel.HeaderRowCount()))
              : QString());
    headerLine->setVisible(moved);
    checkList->setProperty("headerNote", HeaderNote(ADOTableExcel));
}

void TMainForm::showHeaderRow()
{
    const int index = RzListBox1->currentRow();
    const QSignalBlocker blocker(seHeaderRow);
    if (index < 0 || index >= m_fieldCheckLists.size()) {
        seHeaderRow->setRange(1, 1);
        seHeaderRow->setValue(1);
        seHeaderRow->setEnabled(false);
        return;
    }
    seHeaderRow->setEnabled(true);
    const QListWidget* checkList = m_fieldCheckLists[index];
    seHeaderRow->setRange(1, std::max(1, checkList->property("lastRow").toInt()));
    seHeaderRow->setValue(std::max(1, checkList->property("headerRow").toInt()));
}

void TMainForm::seHeaderRowChange(int row)
{
    const int index = RzListBox1->currentRow();
    if (index < 0 || index >= m_fieldCheckLists.size() ||
        m_fieldCheckLists[index]->property("headerRow").toInt() == row)
        return;
    reportingErrors(this, [&] {
        const QString sheetName = RzListBox1->item(index)->text();
        ADOCExcel.SetHeaderRow(sheetName, row);
        // The names change with the row, so the sheet's ticks go; the preview shows the sheet
        // as it now reads.
        openPreview(sheetName);
        fillSheetPage(index);
    });
    showHeaderRow();
}

void TMainForm::dropSheetsFrom(int from)
{
    for (int i = RzListBox1->count() - 1; i >= from; --i)
        delete RzListBox1->takeItem(i);
    removeSheetPagesFrom(from);
}

int TMainForm::firstAddedSheet() const
{
    int index = 0;
    while (index < RzListBox1->count() && !ADOCExcel.IsAddedSheet(RzListBox1->item(index)->text()))
        ++index;
    return std::min<int>(index, int(m_fieldCheckLists.size()));
}

void TMainForm::btnAddWorkbookClick()
{
    const QString chosen =
        UiSeams::getOpenFileName(this, QStringLiteral("请选择要添加的工作簿"), workbookFilter(),
                                 RememberedFolders::openFolder());
    if (chosen.isEmpty())
        return;
    RememberedFolders::rememberOpenFolder(chosen);
    reportingErrors(this, [&] {
        if (!ADOCExcel.Connected())
            throw EngineError(ErrorKind::Other,
                              QStringLiteral("请先用“①选择EXCEL”选择第一个工作簿，再添加工作簿。"));
        const QString path = QFileInfo(chosen).absoluteFilePath();
        if (path == QFileInfo(WorkbookPath).absoluteFilePath())
            throw EngineError(ErrorKind::Other,
                              QStringLiteral("“%1”已经是第一个工作簿，不必再添加。").arg(path));
        // The first workbook's sheets keep their pages and ticks; an earlier added workbook's
        // pages make way for the new one's.
        const int firstAdded = firstAddedSheet();
        ADOCExcel.AddWorkbook(path);
        dropSheetsFrom(firstAdded);
        for (const QString& name : ADOCExcel.SheetNames())
            if (ADOCExcel.IsAddedSheet(name))
                RzListBox1->addItem(name);
        addSheetPages(firstAdded);
    });
    btnRemoveWorkbook->setEnabled(ADOCExcel.HasAddedWorkbook());
    showHeaderRow();
}

void TMainForm::btnRemoveWorkbookClick()
{
    if (!ADOCExcel.HasAddedWorkbook())
        return;
    const int firstAdded = firstAddedSheet();
    const bool previewingAdded = ADOCExcel.IsAddedSheet(ADOTableExcel.SheetName());
    ADOCExcel.RemoveAddedWorkbook();
    dropSheetsFrom(firstAdded);
    if (previewingAdded) {
        m_previewModel->beginTableChange();
        ADOTableExcel.Close();
        m_previewModel->endTableChange();
    }
    btnRemoveWorkbook->setEnabled(false);
    showHeaderRow();
}

void TMainForm::openPreview(const QString& sheetName)
{
    PreviewCaption->clear();
    m_previewModel->beginTableChange();
    try {
        ADOTableExcel.Open(sheetName);
    } catch (...) {
        m_previewModel->endTableChange();
        throw;
    }
    m_previewModel->endTableChange();
    PreviewCaption->setText(QStringLiteral("预览：") + sheetName);
    for (int column = 0; column < m_previewModel->columnCount(); ++column) {
        DBGridEh1->setColumnWidth(column, 100);
        m_previewModel->setColumnAlignment(column, Qt::AlignLeft);
    }
    // The table's cursor stands on its first record: that is the grid's current row (under
    // the greyed rows above the header).
    if (ADOTableExcel.RecordCount() > 0)
        DBGridEh1->selectRow(ADOTableExcel.RowsAboveHeader());
}

void TMainForm::RzListBox1Click()
{
    // A control-click on the only selected item would leave nothing to preview: the item
    // that has the focus stays selected.
    if (RzListBox1->selectedItems().isEmpty() && RzListBox1->currentItem())
        RzListBox1->currentItem()->setSelected(true);
    reportingErrors(
        this,
        [this] {
            m_previewModel->beginTableChange();
            ADOTableExcel.Close();
            m_previewModel->endTableChange();
            QString sheetName;
            if (!RzListBox1->selectedItems().isEmpty() && RzListBox1->currentItem())
                sheetName = RzListBox1->currentItem()->text();
            openPreview(sheetName);
        },
        [this](const QString& text) { UiSeams::information(this, text + BadSheetSuffix); });
    showPage(RzListBox1->currentRow());
    showHeaderRow();
}

void TMainForm::showPage(int index)
{
    if (index < 0 || index >= PageControl1->count())
        return;
    const QScopedValueRollback<bool> settingPage(m_settingPage, true);
    PageControl1->setCurrentIndex(index);
}

void TMainForm::PageControl1Change(int index)
{
    if (m_settingPage || index < 0 || index >= RzListBox1->count())
        return;
    // The list and the grid follow the page: all three show the same sheet.
    RzListBox1->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    RzListBox1Click();
}

void TMainForm::setCurrentSheetTicks(bool ticked)
{
    const int index = RzListBox1->currentRow();
    if (index < 0 || index >= m_fieldCheckLists.size())
        return;
    QListWidget* checkList = m_fieldCheckLists[index];
    for (int i = 0; i < checkList->count(); ++i)
        checkList->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void TMainForm::SpeedButton2Click()
{
    setCurrentSheetTicks(true);
}

void TMainForm::SpeedButton3Click()
{
    setCurrentSheetTicks(false);
}
