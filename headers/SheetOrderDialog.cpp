#include "headers/SheetOrderDialog.h"

#include "headers/DialogHeaderBand.h"

#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <algorithm>

namespace {

const QColor FrameBlue(0, 0, 255);
const QColor NoteGrey(128, 128, 128);
const QColor Maroon(128, 0, 0);

// A plain white area outlined in blue that holds one half of the dialog.
class BlueFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setPen(FrameBlue);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

struct ExampleTable
{
    QString caption;
    QStringList header;
    QList<QStringList> rows;
};

const ExampleTable StaffWages{QStringLiteral("表1"),
                              {QStringLiteral("姓名"), QStringLiteral("工资")},
                              {{QStringLiteral("张三"), QStringLiteral("1200")},
                               {QStringLiteral("李四"), QStringLiteral("1350")}}};
const ExampleTable OtherWages{QStringLiteral("表2"),
                              {QStringLiteral("姓名"), QStringLiteral("奖金")},
                              {{QStringLiteral("张三"), QStringLiteral("300")},
                               {QStringLiteral("李四"), QStringLiteral("260")},
                               {QStringLiteral("王五"), QStringLiteral("410")}}};

// Draws a small grid with a caption above it; returns the rectangle of each body row.
QList<QRect> drawTable(QPainter& painter, const ExampleTable& table, QPoint origin,
                       const QList<int>& columnWidths, int rowHeight, int rowCount,
                       const QList<QStringList>& rows)
{
    painter.setPen(Maroon);
    painter.drawText(QRect(origin.x(), origin.y(), 100, rowHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, table.caption);
    const int top = origin.y() + rowHeight;
    int width = 0;
    for (int w : columnWidths)
        width += w;
    painter.fillRect(QRect(origin.x(), top, width, rowHeight), QColor(249, 219, 170));
    QList<QRect> bodyRows;
    for (int r = 0; r <= rowCount; ++r) {
        const QStringList& cells = r == 0 ? table.header : rows.value(r - 1);
        int x = origin.x();
        for (int c = 0; c < columnWidths.size(); ++c) {
            const QRect cell(x, top + r * rowHeight, columnWidths[c], rowHeight);
            painter.setPen(QColor(120, 120, 120));
            painter.drawRect(cell);
            painter.setPen(Qt::black);
            painter.drawText(cell, Qt::AlignCenter, cells.value(c));
            x += columnWidths[c];
        }
        if (r > 0)
            bodyRows.append(QRect(origin.x(), top + r * rowHeight, width, rowHeight));
    }
    return bodyRows;
}

// Both illustrations: a white ground, small antialiased text, and their question in bold blue
// along the bottom.
void beginIllustration(QPainter& painter, const QWidget& widget)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(widget.rect(), Qt::white);
    QFont small = widget.font();
    small.setPixelSize(11);
    painter.setFont(small);
}

void drawQuestion(QPainter& painter, const QWidget& widget, const QString& question)
{
    QFont bold = widget.font();
    bold.setPixelSize(12);
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(QColor(0, 0, 160));
    painter.drawText(QRect(0, widget.height() - 40, widget.width(), 36),
                     Qt::AlignCenter | Qt::TextWordWrap, question);
}

// Two example tables and the question which of them is the main one.
class OrderIllustration : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        beginIllustration(painter, *this);
        drawTable(painter, StaffWages, QPoint(6, 4), {44, 44}, 17, 2, StaffWages.rows);
        drawTable(painter, OtherWages, QPoint(116, 4), {44, 44}, 17, 3, OtherWages.rows);
        drawQuestion(painter, *this, QStringLiteral("表1和表2哪个排在前面?\n(排在前面的是主表)"));
    }
};

// The two example tables merged side by side; the record only table 2 has is circled.
class MergeIllustration : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        beginIllustration(painter, *this);
        const ExampleTable merged{QStringLiteral("合并后"),
                                  {QStringLiteral("姓名"), QStringLiteral("工资"),
                                   QStringLiteral("姓名"), QStringLiteral("奖金")},
                                  {}};
        const QList<QStringList> rows{
            {QStringLiteral("张三"), QStringLiteral("1200"), QStringLiteral("张三"),
             QStringLiteral("300")},
            {QStringLiteral("李四"), QStringLiteral("1350"), QStringLiteral("李四"),
             QStringLiteral("260")},
            {QString(), QString(), QStringLiteral("王五"), QStringLiteral("410")}};
        const QList<QRect> body =
            drawTable(painter, merged, QPoint(20, 8), {60, 60, 60, 60}, 22, 3, rows);
        painter.setPen(QColor(120, 120, 120));
        painter.drawText(QRect(20, 8, 120, 22), Qt::AlignCenter, QStringLiteral("表1"));
        painter.drawText(QRect(140, 8, 120, 22), Qt::AlignCenter, QStringLiteral("表2"));

        // Circle the right half of the last row: what only table 2 has.
        const QRect extra = body.last().adjusted(120, 0, 0, 0);
        painter.setPen(QPen(QColor(255, 0, 0), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(extra.adjusted(-14, -3, 14, 5));

        // An arrow from the circle to the question.
        const QPointF from(extra.center().x(), extra.bottom() + 10);
        const QPointF to(extra.center().x() - 30, height() - 44);
        painter.drawLine(from, to);
        QPainterPath head;
        head.moveTo(from);
        head.lineTo(from + QPointF(-7, 7));
        head.lineTo(from + QPointF(3, 9));
        head.closeSubpath();
        painter.fillPath(head, QColor(255, 0, 0));

        drawQuestion(painter, *this, QStringLiteral("表2多出的这部分记录是否生成?"));
    }
};

QLabel* greyNote(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, NoteGrey);
    label->setPalette(palette);
    return label;
}

QToolButton* flatButton(const QString& caption, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setAutoRaise(true);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, Maroon);
    button->setPalette(palette);
    return button;
}

} // namespace

SheetOrderDialog::SheetOrderDialog(QStringList& mergeSheets, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      m_mergeSheets(mergeSheets)
{
    setObjectName("sheetOrderDialog");
    setWindowTitle(QStringLiteral("工作表排序"));
    setFixedSize(680, 451);

    auto* band = new DialogHeaderBand(this);
    band->setGeometry(0, 0, width(), DialogHeaderBand::BandHeight);

    const int frameTop = DialogHeaderBand::BandHeight + 12;
    auto* left = new BlueFrame(this);
    left->setObjectName("leftFrame");
    left->setGeometry(12, frameTop, 273, 297);
    auto* orderPicture = new OrderIllustration(left);
    orderPicture->setObjectName("orderIllustration");
    orderPicture->setGeometry(8, 8, 213, 142);

    sheetList = new QListWidget(left);
    sheetList->setObjectName("sheetList");
    sheetList->setSelectionMode(QAbstractItemView::SingleSelection);
    sheetList->setGeometry(8, 156, 214, 73);
    moveUpButton = flatButton(QStringLiteral("上移(&U)"), "moveUpButton", left);
    moveDownButton = flatButton(QStringLiteral("下移(&D)"), "moveDownButton", left);
    // The buttons as wide as their captions with the mnemonics, at the frame's right edge;
    // the list gives up what they need beyond the design's width.
    const int buttonWidth =
        std::max({37, moveUpButton->sizeHint().width(), moveDownButton->sizeHint().width()});
    const int buttonLeft = 273 - 3 - buttonWidth;
    moveUpButton->setGeometry(buttonLeft, 166, buttonWidth, 22);
    moveDownButton->setGeometry(buttonLeft, 196, buttonWidth, 22);
    sheetList->resize(std::min(214, buttonLeft - 4 - sheetList->x()), sheetList->height());
    connect(moveUpButton, &QToolButton::clicked, this, &SheetOrderDialog::onMoveUpClicked);
    connect(moveDownButton, &QToolButton::clicked, this, &SheetOrderDialog::onMoveDownClicked);

    usageNoteLabel = greyNote(QStringLiteral("使用说明: 上表的工作表顺序将决定哪个\n"
                                             "表在前面计算,例 职工工资,其他工资,那\n"
                                             "么我们建议你将记录数和字段数多的排\n"
                                             "在前面!"),
                              left);
    usageNoteLabel->setObjectName("usageNoteLabel");
    usageNoteLabel->setGeometry(8, 234, 260, 60);

    auto* right = new BlueFrame(this);
    right->setObjectName("rightFrame");
    right->setGeometry(299, frameTop, 369, 297);
    auto* mergePicture = new MergeIllustration(right);
    mergePicture->setObjectName("mergeIllustration");
    mergePicture->setGeometry(14, 8, 340, 210);

    choiceNoteLabel = greyNote(QStringLiteral("在合并过程中，往往会以第一个表作为标准，\n"
                                              "表二多出的部分你决定是否要生成? "),
                               right);
    choiceNoteLabel->setObjectName("choiceNoteLabel");
    choiceNoteLabel->setGeometry(8, 228, 262, 40);

    auto* choice = new QWidget(right);
    choice->setObjectName("choicePanel");
    choice->setAutoFillBackground(true);
    QPalette white = choice->palette();
    white.setColor(QPalette::Window, Qt::white);
    choice->setPalette(white);
    choice->setGeometry(276, 226, 84, 52);
    generateSecondOnlyButton = new QRadioButton(QStringLiteral("生成"), choice);
    generateSecondOnlyButton->setObjectName("generateSecondOnlyButton");
    generateSecondOnlyButton->setGeometry(6, 4, 74, 20);
    skipSecondOnlyButton = new QRadioButton(QStringLiteral("不生成"), choice);
    skipSecondOnlyButton->setObjectName("skipSecondOnlyButton");
    skipSecondOnlyButton->setGeometry(6, 28, 74, 20);
    generateSecondOnlyButton->setChecked(true);

    okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName("okButton");
    okButton->setDefault(true);
    okButton->setGeometry(width() - 100, frameTop + 297 + 14, 85, 28);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    fillSheetList();
}

void SheetOrderDialog::fillSheetList()
{
    sheetList->clear();
    sheetList->addItems(m_mergeSheets);
}

void SheetOrderDialog::selectFirstWhenNone()
{
    if (sheetList->selectedItems().isEmpty() && sheetList->count() > 0)
        sheetList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
}

void SheetOrderDialog::moveSelected(int step)
{
    selectFirstWhenNone();
    const QList<QListWidgetItem*> selected = sheetList->selectedItems();
    if (!selected.isEmpty()) {
        const int from = sheetList->row(selected.first());
        const int to = from + step;
        if (to >= 0 && to < sheetList->count()) {
            QListWidgetItem* item = sheetList->takeItem(from);
            sheetList->insertItem(to, item);
            sheetList->setCurrentRow(to, QItemSelectionModel::ClearAndSelect);
        }
    }
    m_mergeSheets.clear();
    for (int i = 0; i < sheetList->count(); ++i)
        m_mergeSheets.append(sheetList->item(i)->text());
}

void SheetOrderDialog::onMoveUpClicked()
{
    moveSelected(-1);
}

void SheetOrderDialog::onMoveDownClicked()
{
    moveSelected(+1);
}

void RunSheetOrder(QWidget* owner, QStringList& mergeSheets, bool& generateSecondOnly)
{
    SheetOrderDialog dialog(mergeSheets, owner);
    dialog.exec();
    generateSecondOnly = dialog.generateSecondOnlyButton->isChecked();
}
