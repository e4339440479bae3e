/*
 * Lets the user tick fields in a check list and keeps their names in the order of ticking. The
 * constructor fills the list and m_order from the names given; after that a tick goes through
 * lbKeyFieldsItemChanged to showOrder, which brings the label and the OK button up to date.
 * m_order changes with the tick, not with OK, so a caller has to look at the dialog's result to
 * tell a cancel.
 */
#include "headers/uKeyFields.h"

#include "merge/KeyFields.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfmKeyFields::TfmKeyFields(const QString& sheetName, const QStringList& fields,
                           const QStringList& chosen, QWidget* owner)
    : QDialog(owner)
{
    setObjectName("fmKeyFields");
    setWindowTitle(QStringLiteral("选择关联字段"));
    resize(320, 400);

    lblSheet = new QLabel(
        QStringLiteral("请按先后次序勾选表一“%1”中用来关联的字段：").arg(sheetName), this);
    lblSheet->setObjectName("lblSheet");
    lblSheet->setWordWrap(true);

    lbKeyFields = new QListWidget(this);
    lbKeyFields->setObjectName("lbKeyFields");
    for (const QString& field : fields) {
        auto* item = new QListWidgetItem(field, lbKeyFields);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Ticked in the order of the box; a field the sheet lacks cannot be ticked here.
    for (const QString& name : chosen) {
        const QList<QListWidgetItem*> found = lbKeyFields->findItems(name, Qt::MatchExactly);
        if (!found.isEmpty() && !m_order.contains(name)) {
            found.first()->setCheckState(Qt::Checked);
            m_order << name;
        }
    }
    // Connected after the first ticks: these would otherwise call the slot while lblKeyOrder and
    // btnOK are still null. This is also why m_order is filled by hand above.
    connect(lbKeyFields, &QListWidget::itemChanged, this, &TfmKeyFields::lbKeyFieldsItemChanged);

    lblKeyOrder = new QLabel(this);
    lblKeyOrder->setObjectName("lblKeyOrder");
    lblKeyOrder->setWordWrap(true);
    lblExactNote = new QLabel(QStringLiteral("勾选几个字段时，每个字段都相等的记录才算匹配，"
                                             "这时总是精确匹配（不按开头匹配）。"),
                              this);
    lblExactNote->setObjectName("lblExactNote");
    lblExactNote->setWordWrap(true);

    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName("btnCancel");
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSheet);
    layout->addWidget(lbKeyFields, 1);
    layout->addWidget(lblKeyOrder);
    layout->addWidget(lblExactNote);
    layout->addLayout(buttons);
    showOrder();
}

void TfmKeyFields::lbKeyFieldsItemChanged(QListWidgetItem* item)
{
    // Removing first keeps a name from standing twice, and a field ticked again goes to the end:
    // with A, B ticked, unticking and ticking A gives B, A.
    m_order.removeAll(item->text());
    if (item->checkState() == Qt::Checked)
        m_order << item->text();
    showOrder();
}

void TfmKeyFields::showOrder()
{
    // With nothing ticked there is no key, so OK is blocked.
    btnOK->setEnabled(!m_order.isEmpty());
    lblKeyOrder->setText(m_order.isEmpty()
                             ? QStringLiteral("关联字段：（尚未勾选）")
                             : QStringLiteral("关联字段：") + JoinKeyFieldNames(m_order));
}
