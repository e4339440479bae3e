#pragma once

#include <QWidget>

// The warm gradient band with the logo, the product title and the contact line that heads the
// review window and the sheet-order dialog, as the main window's own band does.
class DialogHeaderBand : public QWidget
{
    Q_OBJECT
public:
    explicit DialogHeaderBand(QWidget* parent = nullptr);

    static constexpr int BandHeight = 75;
    static QString titleText();
    static QString contactText();

protected:
    void paintEvent(QPaintEvent* event) override;
};
