#include "headers/DialogHeaderBand.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

DialogHeaderBand::DialogHeaderBand(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(BandHeight);

    auto* title = new QLabel(titleText(), this);
    title->setObjectName("titleLabel");
    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setStyleSheet("color: rgb(191,63,0); background: transparent;");
    title->setGeometry(92, 20, 601, 18);

    auto* contact = new QLabel(contactText(), this);
    contact->setObjectName("contactLabel");
    QFont contactFont = font();
    contactFont.setPixelSize(12);
    contact->setFont(contactFont);
    contact->setStyleSheet("color: rgb(255,89,0); background: transparent;");
    contact->setGeometry(95, 43, 386, 15);
}

QString DialogHeaderBand::titleText()
{
    return QStringLiteral(" 通用电子表格数据合并工具v2.0--临溪青禾软件  ");
}

QString DialogHeaderBand::contactText()
{
    return QStringLiteral("维护：青禾软件工作室    电子邮件：support@qinghe.example.org");
}

void DialogHeaderBand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(249, 238, 193));
    gradient.setColorAt(1, QColor(249, 219, 170));
    painter.fillRect(rect(), gradient);

    // The picture is loaded anew on each paint. If the resource cannot be read the pixmap is null,
    // and the band then shows the gradient and the labels alone.
    const QPixmap logo(QStringLiteral(":/images/logo.jpg"));
    if (!logo.isNull())
        painter.drawPixmap(0, 0, logo);
}
