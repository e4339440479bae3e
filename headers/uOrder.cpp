/*
 * Shows a dialog in which the user puts the sheets to be merged in order and chooses whether
 * records found only in the second table are to be generated. Two painted example pictures explain
 * the questions, both drawn through drawTable. The dialog copies the sheet names into a list box;
 * the up and down buttons move the selected row and write the whole list back through the
 * reference to the caller's names. RunSheetOrder is the entry point: it runs the dialog and then
 * reads the radio button.
 */
#include "headers/uOrder.h"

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
        // drawRect with a one-pixel pen reaches one pixel beyond the given width and height, so
        // the rectangle is made smaller to keep the right and bottom lines inside the widget.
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
// 王五 has no row in StaffWages; this is the extra record that MergeIllustration shows with an empty
// left half.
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
    // The caption takes one row height, so the grid starts below it. With origin y 8 and rows of
    // 22 the header is at 30 and the body rows at 52, 74 and 96.
    const int top = origin.y() + rowHeight;
    int width = 0;
    for (int w : columnWidths)
        width += w;
    painter.fillRect(QRect(origin.x(), top, width, rowHeight), QColor(249, 219, 170));
    QList<QRect> bodyRows;
    for (int r = 0; r <= rowCount; ++r) {
        // Row 0 is the header. value() gives an empty list or string past the end, so a short row
        // or a rowCount above the number of rows draws empty cells. The body comes from the rows
        // argument, not from table.rows.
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

// Two example tables and the question which of them is the main one.
class OrderIllustration : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Qt::white);
        QFont small = font();
        small.setPixelSize(11);
        painter.setFont(small);
        // Two columns of 44 make each grid 88 wide: the first spans 6 to 94, the second starts at
        // 116. With caption, header and three rows the second ends at 4 + 5 * 17 = 89, above the
        // question, which starts at 142 - 40 = 102.
        drawTable(painter, StaffWages, QPoint(6, 4), {44, 44}, 17, 2, StaffWages.rows);
        drawTable(painter, OtherWages, QPoint(116, 4), {44, 44}, 17, 3, OtherWages.rows);
        QFont question = font();
        question.setPixelSize(12);
        question.setBold(true);
        painter.setFont(question);
        painter.setPen(QColor(0, 0, 160));
        painter.drawText(QRect(0, height() - 40, width(), 36), Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("表1和表2哪个排在前面?\n(排在前面的是主表)"));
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
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Qt::white);
        QFont small = font();
        small.setPixelSize(11);
        painter.setFont(small);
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
        // The last row is 240 wide from x 20 and lies at y 96, so its right half starts at 140.
        // The margins widen it to an ellipse of 148 by 30 from 126,93, with room around the text.
        painter.drawEllipse(extra.adjusted(-14, -3, 14, 5));

        // An arrow from the circle to the question.
        const QPointF from(extra.center().x(), extra.bottom() + 10);
        // The question text starts at height() - 40, so the line stops 4 pixels above it.
        const QPointF to(extra.center().x() - 30, height() - 44);
        painter.drawLine(from, to);
        QPainterPath head;
        head.moveTo(from);
        head.lineTo(from + QPointF(-7, 7));
        head.lineTo(from + QPointF(3, 9));
        head.closeSubpath();
        painter.fillPath(head, QColor(255, 0, 0));

        QFont question = font();
        question.setPixelSize(12);
        question.setBold(true);
        painter.setFont(question);
        painter.setPen(QColor(0, 0, 160));
        painter.drawText(QRect(0, height() - 40, width(), 36), Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("表2多出的这部分记录是否生成?"));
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

TfmSheetOrder::TfmSheetOrder(QStringList& mergeSheets, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      m_mergeSheets(mergeSheets)
{
    setObjectName("fmSheetOrder");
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

    RzListBox1 = new QListWidget(left);
    RzListBox1->setObjectName("RzListBox1");
    RzListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    RzListBox1->setGeometry(8, 156, 214, 73);
    sbOrderUp = flatButton(QStringLiteral("上移(&U)"), "sbOrderUp", left);
    sbOrderDown = flatButton(QStringLiteral("下移(&D)"), "sbOrderDown", left);
    // The buttons as wide as their captions with the mnemonics, at the frame's right edge;
    // the list gives up what they need beyond the design's width.
    const int buttonWidth =
        std::max({37, sbOrderUp->sizeHint().width(), sbOrderDown->sizeHint().width()});
    // 273 is the width of the left frame. A button 37 wide starts at 233 and the list keeps its
    // 214, as 233 - 4 - 8 = 221; one 60 wide starts at 210 and the list shrinks to 198.
    const int buttonLeft = 273 - 3 - buttonWidth;
    sbOrderUp->setGeometry(buttonLeft, 166, buttonWidth, 22);
    sbOrderDown->setGeometry(buttonLeft, 196, buttonWidth, 22);
    RzListBox1->resize(std::min(214, buttonLeft - 4 - RzListBox1->x()), RzListBox1->height());
    connect(sbOrderUp, &QToolButton::clicked, this, &TfmSheetOrder::sbOrderUpClick);
    connect(sbOrderDown, &QToolButton::clicked, this, &TfmSheetOrder::sbOrderDownClick);

    Label3 = greyNote(QStringLiteral("使用说明: 上表的工作表顺序将决定哪个\n"
                                     "表在前面计算,例 职工工资,其他工资,那\n"
                                     "么我们建议你将记录数和字段数多的排\n"
                                     "在前面!"),
                      left);
    Label3->setObjectName("Label3");
    Label3->setGeometry(8, 234, 260, 60);

    auto* right = new BlueFrame(this);
    right->setObjectName("rightFrame");
    right->setGeometry(299, frameTop, 369, 297);
    auto* mergePicture = new MergeIllustration(right);
    mergePicture->setObjectName("mergeIllustration");
    mergePicture->setGeometry(14, 8, 340, 210);

    Label4 = greyNote(QStringLiteral("在合并过程中，往往会以第一个表作为标准，\n"
                                     "表二多出的部分你决定是否要生成? "),
                      right);
    Label4->setObjectName("Label4");
    Label4->setGeometry(8, 228, 262, 40);

    auto* choice = new QWidget(right);
    choice->setObjectName("choicePanel");
    // A plain child widget does not paint its own background; without this the white set below
    // would not be seen.
    choice->setAutoFillBackground(true);
    QPalette white = choice->palette();
    white.setColor(QPalette::Window, Qt::white);
    choice->setPalette(white);
    choice->setGeometry(276, 226, 84, 52);
    rbSC = new QRadioButton(QStringLiteral("生成"), choice);
    rbSC->setObjectName("rbSC");
    rbSC->setGeometry(6, 4, 74, 20);
    rbBSC = new QRadioButton(QStringLiteral("不生成"), choice);
    rbBSC->setObjectName("rbBSC");
    rbBSC->setGeometry(6, 28, 74, 20);
    // The two radio buttons share a parent, so Qt keeps them exclusive and reading rbSC alone
    // tells the choice. “生成” is the preset.
    rbSC->setChecked(true);

    BitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn1->setGeometry(width() - 100, frameTop + 297 + 14, 85, 28);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate();
}

void TfmSheetOrder::FormCreate()
{
    RzListBox1->clear();
    RzListBox1->addItems(m_mergeSheets);
}

// Lets a click on up or down work with no row chosen by taking the first one. An empty list is
// left alone, and moveSelected then finds nothing selected.
void TfmSheetOrder::selectFirstWhenNone()
{
    if (RzListBox1->selectedItems().isEmpty() && RzListBox1->count() > 0)
        RzListBox1->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
}

// Moves the selected row by step, -1 up or +1 down, and then copies the whole list box to the
// caller's names. With A, B, C and B selected, -1 takes row 1 to row 0 and gives B, A, C. At
// either end nothing moves, but the names are written all the same.
void TfmSheetOrder::moveSelected(int step)
{
    selectFirstWhenNone();
    const QList<QListWidgetItem*> selected = RzListBox1->selectedItems();
    if (!selected.isEmpty()) {
        const int from = RzListBox1->row(selected.first());
        const int to = from + step;
        if (to >= 0 && to < RzListBox1->count()) {
            // takeItem hands the item over to this code and insertItem gives it back to the list,
            // so nothing has to be deleted. The target needs no correction, because it is the
            // index the item has once it is back in.
            QListWidgetItem* item = RzListBox1->takeItem(from);
            RzListBox1->insertItem(to, item);
            // Taking the item out drops its selection, so it is selected again and repeated clicks
            // carry the same sheet on.
            RzListBox1->setCurrentRow(to, QItemSelectionModel::ClearAndSelect);
        }
    }
    m_mergeSheets.clear();
    for (int i = 0; i < RzListBox1->count(); ++i)
        m_mergeSheets.append(RzListBox1->item(i)->text());
}

void TfmSheetOrder::sbOrderUpClick()
{
    moveSelected(-1);
}

void TfmSheetOrder::sbOrderDownClick()
{
    moveSelected(+1);
}

// The result of exec() is not looked at: closing the window by its title bar counts like OK, as
// the moves are already in mergeSheets. The flag is read from the radio button after the dialog
// has closed, while the object still exists.
void RunSheetOrder(QWidget* owner, QStringList& mergeSheets, bool& generateSecondOnly)
{
    TfmSheetOrder dialog(mergeSheets, owner);
    dialog.exec();
    generateSecondOnly = dialog.rbSC->isChecked();
}
