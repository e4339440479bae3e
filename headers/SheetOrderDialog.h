#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

// The sheet-order dialog: puts the sheets of the merge set in order (the first is the main
// table) and asks whether the records that only the second table has are generated.
class SheetOrderDialog : public QDialog
{
    Q_OBJECT
public:
    // Every move is written straight back into mergeSheets.
    SheetOrderDialog(QStringList& mergeSheets, QWidget* owner);

    QListWidget* sheetList = nullptr;
    QToolButton* moveUpButton = nullptr;
    QToolButton* moveDownButton = nullptr;
    QLabel* usageNoteLabel = nullptr;
    QLabel* choiceNoteLabel = nullptr;
    QRadioButton* generateSecondOnlyButton = nullptr;
    QRadioButton* skipSecondOnlyButton = nullptr;
    QPushButton* okButton = nullptr;

private slots:
    void onMoveUpClicked();
    void onMoveDownClicked();

private:
    void fillSheetList();
    void selectFirstWhenNone();
    void moveSelected(int step);

    QStringList& m_mergeSheets;
};

// Runs the dialog modally over owner; once it has closed, by "确定" or by its close box,
// generateSecondOnly takes the choice of "生成" / "不生成".
void RunSheetOrder(QWidget* owner, QStringList& mergeSheets, bool& generateSecondOnly);
