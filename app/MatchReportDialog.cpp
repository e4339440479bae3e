#include "app/MatchReportDialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

MatchReportDialog::MatchReportDialog(const QString& verdict, const QString& reportText,
                                     QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("matchReportDialog"));
    setWindowTitle(QStringLiteral("匹配报告"));
    setModal(true);
    resize(680, 420);

    verdictLabel = new QLabel(verdict, this);
    verdictLabel->setObjectName(QStringLiteral("verdictLabel"));
    verdictLabel->setWordWrap(true);
    verdictLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = verdictLabel->font();
    bold.setBold(true);
    verdictLabel->setFont(bold);

    reportView = new QPlainTextEdit(this);
    reportView->setObjectName(QStringLiteral("reportView"));
    reportView->setReadOnly(true);
    // Read-only still lets the user select with mouse and keyboard and copy.
    reportView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    reportView->setLineWrapMode(QPlainTextEdit::NoWrap);
    reportView->setPlainText(reportText);

    copyButton = new QPushButton(QStringLiteral("复制全部"), this);
    copyButton->setObjectName(QStringLiteral("copyButton"));
    connect(copyButton, &QPushButton::clicked, this, &MatchReportDialog::onCopyClicked);
    closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setDefault(true);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    // What the report cannot show by its rows: a key that matches nothing by design.
    noteLabel = new QLabel(QStringLiteral("勾选“忽略空格和全半角”时，关联字段为空或只有空白的记录"
                                          "不与任何记录匹配，也不计入两表独有。"),
                           this);
    noteLabel->setObjectName(QStringLiteral("noteLabel"));
    noteLabel->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(copyButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(verdictLabel);
    layout->addWidget(reportView, 1);
    layout->addWidget(noteLabel);
    layout->addLayout(buttons);
    closeButton->setFocus();
}

void MatchReportDialog::onCopyClicked()
{
    QGuiApplication::clipboard()->setText(reportView->toPlainText());
}
