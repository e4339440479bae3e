/*
 * Builds a small modal dialog completely in its constructor, with no layout and no state beyond
 * the widgets. The texts and the picture sit in a frame and are placed relative to it, while the
 * button belongs to the dialog itself and ends the showing.
 */
#include "app/uAbout.h"

#include "app/FormLabel.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

// CustomizeWindowHint drops the default title bar hints, so the title and the close button have to
// be asked for by name.
TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("关于我们"));
    // This comes before the centring because rect() supplies half the dialog's size there: for 306
    // by 278 its centre is (152, 138).
    setFixedSize(306, 278);
    setModal(true);
    // Centred on the screen rather than over the window that opens it.
    if (const QScreen* desktop = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(desktop->availableGeometry().center() - rect().center());

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(13, 8, 283, 217);
    // A lowered outer and a raised inner bevel read as one etched groove.
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

    ProgramIcon = makeFormLabel(Panel1, "ProgramIcon", QString(), QRect(8, 8, 65, 57));
    ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/images/logo.jpg")));
    // The picture is stretched to the label's 65 by 57 pixels, whatever its own proportions.
    ProgramIcon->setScaledContents(true);

    ProductName = makeFormLabel(Panel1, "ProductName",
                                QStringLiteral("青禾电子表格合并工具\n  --青禾软件工作室"),
                                QRect(88, 16, 169, 32)); // two lines of CJK text need 32 pixels
    // A widget's font is changed through a copy that is set back.
    QFont bold = ProductName->font();
    bold.setBold(true);
    ProductName->setFont(bold);

    Version = makeFormLabel(Panel1, "Version", QStringLiteral("V2.0"), QRect(88, 56, 57, 13));

    Copyright = makeFormLabel(Panel1, "Copyright",
                              QStringLiteral("版权所有 (C) 青禾软件工作室，保留一切权利。"),
                              QRect(10, 78, 257, 13));
    Copyright->setStyleSheet(QStringLiteral("color: red;"));

    Comments =
        makeFormLabel(Panel1, "Comments",
                      QStringLiteral("该软件是应实际要求编写,目前只支持同时对两个工作表数据进行"
                                     "合并,不负责数据项之间的公式运算,要求两个表必须要有一个"
                                     "关键字段进行关联匹配！"),
                      QRect(8, 98, 264, 56), true);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Comments->setStyleSheet(QStringLiteral("color: rgb(61,61,61);"));

    // This label ends at 160 + 49 = 209, inside the frame's height of 217; a further line of text
    // needs both enlarged.
    Label1 =
        makeFormLabel(Panel1, "Label1",
                      QStringLiteral("维护：青禾软件工作室\n电子邮件：support@qinghe.example.org\n"
                                     "网址：https://qinghe.example.org"),
                      QRect(28, 160, 240, 49));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    OKButton = new QPushButton(QStringLiteral("确定"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // These are dialog coordinates: the frame ends at 8 + 217 = 225, so the button starts 9 pixels
    // below it.
    OKButton->setGeometry(219, 234, 75, 25);
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}
