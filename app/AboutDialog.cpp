#include "app/AboutDialog.h"

#include "app/FormLabel.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("关于我们"));
    setFixedSize(306, 278);
    setModal(true);
    // Centred on the screen rather than over the window that opens it.
    if (const QScreen* desktop = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(desktop->availableGeometry().center() - rect().center());

    framePanel = new QFrame(this);
    framePanel->setObjectName(QStringLiteral("framePanel"));
    framePanel->setGeometry(13, 8, 283, 217);
    // A lowered outer and a raised inner bevel read as one etched groove.
    framePanel->setFrameStyle(QFrame::Box | QFrame::Sunken);

    programIcon = makeFormLabel(framePanel, "programIcon", QString(), QRect(8, 8, 65, 57));
    programIcon->setPixmap(QPixmap(QStringLiteral(":/images/logo.jpg")));
    programIcon->setScaledContents(true);

    productNameLabel = makeFormLabel(
        framePanel, "productNameLabel", QStringLiteral("青禾电子表格合并工具\n  --青禾软件工作室"),
        QRect(88, 16, 169, 32)); // two lines of CJK text need 32 pixels
    QFont bold = productNameLabel->font();
    bold.setBold(true);
    productNameLabel->setFont(bold);

    versionLabel =
        makeFormLabel(framePanel, "versionLabel", QStringLiteral("V2.0"), QRect(88, 56, 57, 13));

    copyrightLabel = makeFormLabel(framePanel, "copyrightLabel",
                                   QStringLiteral("版权所有 (C) 青禾软件工作室，保留一切权利。"),
                                   QRect(10, 78, 257, 13));
    copyrightLabel->setStyleSheet(QStringLiteral("color: red;"));

    commentsLabel =
        makeFormLabel(framePanel, "commentsLabel",
                      QStringLiteral("该软件是应实际要求编写,目前只支持同时对两个工作表数据进行"
                                     "合并,不负责数据项之间的公式运算,要求两个表必须要有一个"
                                     "关键字段进行关联匹配！"),
                      QRect(8, 98, 264, 56), true);
    commentsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    commentsLabel->setStyleSheet(QStringLiteral("color: rgb(61,61,61);"));

    maintainerLabel =
        makeFormLabel(framePanel, "maintainerLabel",
                      QStringLiteral("维护：青禾软件工作室\n电子邮件：support@qinghe.example.org\n"
                                     "网址：https://qinghe.example.org"),
                      QRect(28, 160, 240, 49));
    maintainerLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(219, 234, 75, 25);
    okButton->setDefault(true);
    okButton->setAutoDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
}
