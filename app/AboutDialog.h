#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// "关于我们": what the program does and who looks after it. Created for one showing.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);

    QFrame* framePanel = nullptr;
    QLabel* programIcon = nullptr;
    QLabel* productNameLabel = nullptr;
    QLabel* versionLabel = nullptr;
    QLabel* copyrightLabel = nullptr;
    QLabel* commentsLabel = nullptr;
    QLabel* maintainerLabel = nullptr;
    QPushButton* okButton = nullptr;
};
