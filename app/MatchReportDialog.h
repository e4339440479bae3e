#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// "匹配报告": the whole report of the last generation as read-only text that can be selected
// and copied, its verdict above it. Created for one showing.
class MatchReportDialog : public QDialog
{
    Q_OBJECT

public:
    MatchReportDialog(const QString& verdict, const QString& reportText, QWidget* parent = nullptr);

    QLabel* verdictLabel = nullptr;
    QPlainTextEdit* reportView = nullptr;
    QLabel* noteLabel = nullptr;
    QPushButton* copyButton = nullptr;
    QPushButton* closeButton = nullptr;

public slots:
    // Puts the whole report on the clipboard.
    void onCopyClicked();
};
