#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The key-field dialog: the fields of one merge sheet (表一, or 表二 for its own names of the
// key fields) in a check list; the fields ticked, in the order they were ticked, make the key.
// Several key fields are always compared exactly.
class KeyFieldsDialog : public QDialog
{
    Q_OBJECT
public:
    // `chosen`: the key fields already in the key box, ticked at the start in that order
    // (names the sheet lacks are left out).
    // `side`: "表一" or "表二", the sheet's place in the merge set, which the dialog names.
    KeyFieldsDialog(const QString& side, const QString& sheetName, const QStringList& fields,
                    const QStringList& chosen, QWidget* owner);

    // The ticked fields, in the order they were ticked.
    QStringList keyFields() const { return m_order; }

    QLabel* sheetLabel = nullptr;
    QListWidget* keyFieldList = nullptr;
    QLabel* keyOrderLabel = nullptr; // the key as the box will show it
    QLabel* exactNoteLabel = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

private slots:
    void onKeyFieldItemChanged(QListWidgetItem* item);

private:
    void showOrder();

    QStringList m_order;
};
