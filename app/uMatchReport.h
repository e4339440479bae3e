#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// "匹配报告": the whole report of the last generation as read-only text that can be selected
// and copied, its verdict above it. Created for one showing.
class TfmMatchReport : public QDialog
{
    Q_OBJECT

public:
    TfmMatchReport(const QString& verdict, const QString& reportText, QWidget* parent = nullptr);

    QLabel* Verdict = nullptr;
    QPlainTextEdit* ReportText = nullptr;
    QLabel* Note = nullptr;
    QPushButton* CopyButton = nullptr;
    QPushButton* CloseButton = nullptr;

public slots:
    // Puts the whole report on the clipboard.
    void CopyButtonClick();
};
