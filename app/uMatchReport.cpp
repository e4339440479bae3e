#include "app/uMatchReport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmMatchReport::TfmMatchReport(const QString& reportText, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmMatchReport"));
    setWindowTitle(QStringLiteral("匹配报告"));
    setModal(true);
    resize(680, 420);

    ReportText = new QPlainTextEdit(this);
    ReportText->setObjectName(QStringLiteral("ReportText"));
    ReportText->setReadOnly(true);
    // Read-only still lets the user select with mouse and keyboard and copy.
    ReportText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ReportText->setLineWrapMode(QPlainTextEdit::NoWrap);
    ReportText->setPlainText(reportText);

    CopyButton = new QPushButton(QStringLiteral("复制全部"), this);
    CopyButton->setObjectName(QStringLiteral("CopyButton"));
    connect(CopyButton, &QPushButton::clicked, this, &TfmMatchReport::CopyButtonClick);
    CloseButton = new QPushButton(QStringLiteral("关闭"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setDefault(true);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CopyButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ReportText, 1);
    layout->addLayout(buttons);
    CloseButton->setFocus();
}

void TfmMatchReport::CopyButtonClick()
{
    QGuiApplication::clipboard()->setText(ReportText->toPlainText());
}
