#pragma once

#include <QHeaderView>

// The row numbers beside a sheet's grid. Numbers only grow down the sheet, so the header is
// as wide as its first and its last number need: the standard header measures up to two
// hundred of them again after every change to the rows, which for a table of tens of
// thousands of rows comes to as much as the rest of showing it.
class RowNumberHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit RowNumberHeader(QWidget* parent = nullptr);

    QSize sizeHint() const override;
};
