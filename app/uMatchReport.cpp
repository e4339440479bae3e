/*
 * Shows a verdict and a report that the caller has already put into words; nothing is computed
 * here. The strings live on only in the widgets, and copying reads the report back from its text
 * box.
 */
#include "app/uMatchReport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmMatchReport::TfmMatchReport(const QString& verdict, const QString& reportText, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmMatchReport"));
    setWindowTitle(QStringLiteral("匹配报告"));
    setModal(true);
    resize(680, 420);

    Verdict = new QLabel(verdict, this);
    Verdict->setObjectName(QStringLiteral("Verdict"));
    Verdict->setWordWrap(true);
    Verdict->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = Verdict->font();
    bold.setBold(true);
    Verdict->setFont(bold);

    ReportText = new QPlainTextEdit(this);
    ReportText->setObjectName(QStringLiteral("ReportText"));
    ReportText->setReadOnly(true);
    // Read-only still lets the user select with mouse and keyboard and copy.
    ReportText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Each report line stays on one row, and a long one scrolls sideways instead of breaking.
    ReportText->setLineWrapMode(QPlainTextEdit::NoWrap);
    ReportText->setPlainText(reportText);

    CopyButton = new QPushButton(QStringLiteral("复制全部"), this);
    CopyButton->setObjectName(QStringLiteral("CopyButton"));
    connect(CopyButton, &QPushButton::clicked, this, &TfmMatchReport::CopyButtonClick);
    CloseButton = new QPushButton(QStringLiteral("关闭"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setDefault(true);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    // What the report cannot show by its rows: a key that matches nothing by design.
    Note = new QLabel(QStringLiteral("勾选“忽略空格和全半角”时，关联字段为空或只有空白的记录"
                                     "不与任何记录匹配，也不计入两表独有。"),
                      this);
    Note->setObjectName(QStringLiteral("Note"));
    Note->setWordWrap(true);

    // This row has no parent yet; addLayout below hands it to the dialog's layout. The stretch in
    // front keeps both buttons at the right.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CopyButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Verdict);
    // The stretch factor gives the report the spare height when the dialog grows.
    layout->addWidget(ReportText, 1);
    layout->addWidget(Note);
    layout->addLayout(buttons);
    // Without this the keyboard focus could start in the report text, which also accepts it.
    CloseButton->setFocus();
}

// Takes the whole text whatever is selected, and replaces what the clipboard held. The verdict
// label is not read, so its words are copied only if the report text contains them too.
void TfmMatchReport::CopyButtonClick()
{
    QGuiApplication::clipboard()->setText(ReportText->toPlainText());
}
