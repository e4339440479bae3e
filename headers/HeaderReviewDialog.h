#pragma once

#include "merge/MergeInput.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QStringList>

class QLabel;
class QPushButton;
class QTextEdit;

// One sheet as the header review reads it: the page caption (the sheet name) and the items of
// its field check list in their order.
struct ReviewSheet
{
    struct Field
    {
        QString text;
        bool ticked = false;
    };
    QString sheetName;
    QList<Field> fields;
};

// The key as the key boxes give it: several names joined by " + " in each, the second box
// empty for the same names as the first. A name that itself holds " + " is taken whole when
// some sheet has a field of that name. Raises an error when the counts differ.
KeyFields ReviewKeyFields(const QList<ReviewSheet>& sheets, const QString& keyText,
                          const QString& secondKeyText);

// What the checks before a generation read of the review's sheets: the merge input (sheet
// list, ticked fields, merge set, key field) and every sheet's fields.
struct ReviewInput
{
    GenerationRequest input;
    QList<QStringList> sheetFields;
};
ReviewInput MakeReviewInput(const QList<ReviewSheet>& sheets, const QStringList& mergeSheets,
                            const KeyFields& key);

// The review's verdict, the first lines of its report: what will be merged by which key, and
// what each generator would refuse and why (`refused` marks those lines); a plain sentence
// when there is nothing to merge. The merge set is taken in sheet-list order.
QStringList ReviewVerdict(const QList<ReviewSheet>& sheets, const KeyFields& key,
                          QList<bool>* refused = nullptr);

// The header review window: a coloured report of the ticked fields and the key-field fields,
// built when the window is created, together with the merge set and the merge-set label.
class HeaderReviewDialog : public QDialog
{
    Q_OBJECT
public:
    // mergeSheets and generateSecondOnly belong to the main window; the review rebuilds the
    // first at once and hands both to the sheet-order dialog when "确定" is pressed. mergeSetLabel
    // may be null. The first sheet of the merge set is checked for the first sheet's key fields,
    // every other one for the second sheet's (`secondKeyField`, empty for the same names).
    HeaderReviewDialog(const QList<ReviewSheet>& sheets, const QString& keyField,
                       QStringList& mergeSheets, bool& generateSecondOnly, QLabel* mergeSetLabel,
                       QWidget* owner, const QString& secondKeyField = {});

    QTextEdit* reportView = nullptr;
    QPushButton* okButton = nullptr;

    // "此次要进行合并的表格:表一【…】 表二【…】", then the sheets that take no part
    // ("未参加：【…】").
    static QString mergeSetText(const QStringList& mergeSheets);

private slots:
    void onOkClicked();

private:
    void buildReport();
    void addVerdict(const QColor& windowText);
    void addLine(const QString& text);

    QList<ReviewSheet> m_sheets;
    KeyFields m_key;
    QStringList& m_mergeSheets;
    bool& m_generateSecondOnly;
    QLabel* m_mergeSetLabel;

    // The report's current colour and weight, taken on by every line added after a change.
    QColor m_color;
    bool m_bold = false;
    bool m_firstLine = true;
};
