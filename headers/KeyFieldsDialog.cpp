#include "headers/KeyFieldsDialog.h"

#include "merge/KeyFields.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

KeyFieldsDialog::KeyFieldsDialog(const QString& side, const QString& sheetName,
                                 const QStringList& fields, const QStringList& chosen,
                                 QWidget* owner)
    : QDialog(owner)
{
    setObjectName("keyFieldsDialog");
    setWindowTitle(side == QStringLiteral("表一") ? QStringLiteral("选择关联字段")
                                                  : QStringLiteral("选择%1关联字段").arg(side));
    resize(320, 400);

    sheetLabel = new QLabel(
        QStringLiteral("请按先后次序勾选%1“%2”中用来关联的字段：").arg(side, sheetName), this);
    sheetLabel->setObjectName("sheetLabel");
    sheetLabel->setWordWrap(true);

    keyFieldList = new QListWidget(this);
    keyFieldList->setObjectName("keyFieldList");
    for (const QString& field : fields) {
        auto* item = new QListWidgetItem(field, keyFieldList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Ticked in the order of the box; a field the sheet lacks cannot be ticked here.
    for (const QString& name : chosen) {
        const QList<QListWidgetItem*> found = keyFieldList->findItems(name, Qt::MatchExactly);
        if (!found.isEmpty() && !m_order.contains(name)) {
            found.first()->setCheckState(Qt::Checked);
            m_order << name;
        }
    }
    connect(keyFieldList, &QListWidget::itemChanged, this, &KeyFieldsDialog::onKeyFieldItemChanged);

    keyOrderLabel = new QLabel(this);
    keyOrderLabel->setObjectName("keyOrderLabel");
    keyOrderLabel->setWordWrap(true);
    exactNoteLabel = new QLabel(QStringLiteral("勾选几个字段时，每个字段都相等的记录才算匹配，"
                                               "这时总是精确匹配（不按开头匹配）。"),
                                this);
    exactNoteLabel->setObjectName("exactNoteLabel");
    exactNoteLabel->setWordWrap(true);

    okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName("okButton");
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName("cancelButton");
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sheetLabel);
    layout->addWidget(keyFieldList, 1);
    layout->addWidget(keyOrderLabel);
    layout->addWidget(exactNoteLabel);
    layout->addLayout(buttons);
    showOrder();
}

void KeyFieldsDialog::onKeyFieldItemChanged(QListWidgetItem* item)
{
    m_order.removeAll(item->text());
    if (item->checkState() == Qt::Checked)
        m_order << item->text();
    showOrder();
}

void KeyFieldsDialog::showOrder()
{
    okButton->setEnabled(!m_order.isEmpty());
    keyOrderLabel->setText(m_order.isEmpty()
                               ? QStringLiteral("关联字段：（尚未勾选）")
                               : QStringLiteral("关联字段：") + JoinKeyFieldNames(m_order));
}
