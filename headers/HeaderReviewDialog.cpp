#include "headers/HeaderReviewDialog.h"

#include "headers/DialogHeaderBand.h"
#include "headers/SheetOrderDialog.h"
#include "merge/GenerationChecks.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const QColor Red(255, 0, 0);
}

KeyFields ReviewKeyFields(const QList<ReviewSheet>& sheets, const QString& keyText,
                          const QString& secondKeyText)
{
    QStringList known;
    for (const ReviewSheet& sheet : sheets)
        for (const ReviewSheet::Field& field : sheet.fields)
            known << field.text;
    return KeyFields::Of(SplitKeyFieldNames(keyText, known),
                         secondKeyText.isEmpty() ? QStringList()
                                                 : SplitKeyFieldNames(secondKeyText, known));
}

HeaderReviewDialog::HeaderReviewDialog(const QList<ReviewSheet>& sheets, const QString& keyField,
                                       QStringList& mergeSheets, bool& generateSecondOnly,
                                       QLabel* mergeSetLabel, QWidget* owner,
                                       const QString& secondKeyField)
    : QDialog(owner), m_sheets(sheets), m_key(ReviewKeyFields(sheets, keyField, secondKeyField)),
      m_mergeSheets(mergeSheets), m_generateSecondOnly(generateSecondOnly),
      m_mergeSetLabel(mergeSetLabel)
{
    setObjectName("headerReviewDialog");
    setWindowTitle(QStringLiteral("表头设置情况查看"));
    auto* band = new DialogHeaderBand(this);
    band->setFixedHeight(DialogHeaderBand::BandHeight);

    reportView = new QTextEdit(this);
    reportView->setObjectName("reportView");
    reportView->setReadOnly(true);
    reportView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = reportView->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    reportView->setPalette(palette);
    QFont reportFont = reportView->font();
    reportFont.setPixelSize(13);
    reportView->setFont(reportFont);
    reportView->document()->setDefaultFont(reportFont);

    okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName("okButton");
    okButton->setDefault(true);
    okButton->setMinimumSize(85, 28);
    connect(okButton, &QPushButton::clicked, this, &HeaderReviewDialog::onOkClicked);

    // The report takes every change of size; the band keeps its height, 确定 its corner.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(band);
    layout->addWidget(reportView, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 8, 15, 17);
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    layout->addLayout(buttons);
    setMinimumSize(420, 300);

    // The design's size where the screen has room for it, with its frame; less on a small or
    // strongly scaled screen, so that 确定 is always on it.
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QSize design(758, 534);
    if (screen) {
        const QRect area = screen->availableGeometry();
        const QSize frame(2 * 4, 30 + 4);
        resize(design.boundedTo(area.size() - frame).expandedTo(minimumSize()));
        move(area.center() - rect().center());
    } else {
        resize(design);
    }

    buildReport();
}

QString HeaderReviewDialog::mergeSetText(const QStringList& mergeSheets)
{
    QString text = QStringLiteral("此次要进行合并的表格:");
    if (mergeSheets.size() > 0)
        text += QStringLiteral("表一【%1】").arg(mergeSheets[0]);
    if (mergeSheets.size() > 1)
        text += QStringLiteral(" 表二【%1】").arg(mergeSheets[1]);
    if (mergeSheets.size() > 2) {
        // The generators use the first two; the others are listed so that nobody expects them.
        text += QStringLiteral("  未参加：");
        for (qsizetype i = 2; i < mergeSheets.size(); ++i)
            text += QStringLiteral("【") + mergeSheets[i] + QStringLiteral("】");
    }
    return text;
}

ReviewInput MakeReviewInput(const QList<ReviewSheet>& sheets, const QStringList& mergeSheets,
                            const KeyFields& key)
{
    ReviewInput review;
    review.input.mergeSheets = mergeSheets;
    review.input.key = key;
    for (const ReviewSheet& sheet : sheets) {
        QStringList ticked, fields;
        for (const ReviewSheet::Field& field : sheet.fields) {
            fields.append(field.text);
            if (field.ticked)
                ticked.append(field.text);
        }
        review.input.sheetList.append(sheet.sheetName);
        review.input.tickedFields.append(ticked);
        review.sheetFields.append(fields);
    }
    return review;
}

void HeaderReviewDialog::addLine(const QString& text)
{
    QTextCharFormat format;
    format.setForeground(m_color);
    format.setFontWeight(m_bold ? QFont::Bold : QFont::Normal);
    QTextCursor cursor(reportView->document());
    cursor.movePosition(QTextCursor::End);
    // Empty lines carry the format too, so the block itself says what is in force there.
    if (m_firstLine)
        cursor.setBlockCharFormat(format);
    else
        cursor.insertBlock(QTextBlockFormat(), format);
    m_firstLine = false;
    cursor.insertText(text, format);
}

QStringList ReviewVerdict(const QList<ReviewSheet>& sheets, const KeyFields& key,
                          QList<bool>* refused)
{
    QStringList lines;
    QList<bool> flags;
    const auto add = [&](const QString& line, bool isRefusal) {
        lines << line;
        flags << isRefusal;
    };
    QStringList mergeSheets;
    for (const ReviewSheet& sheet : sheets)
        if (std::any_of(sheet.fields.begin(), sheet.fields.end(),
                        [](const ReviewSheet::Field& field) { return field.ticked; }))
            mergeSheets << sheet.sheetName;

    if (sheets.isEmpty()) {
        add(QStringLiteral("审核结论：还没有选择工作簿，没有可审核的表头。请先用“①选择EXCEL”"
                           "选择工作簿。"),
            true);
    } else if (mergeSheets.isEmpty()) {
        add(QStringLiteral("审核结论：没有勾选任何字段，没有要合并的表格。请在“②指定表头”中"
                           "勾选字段。"),
            true);
    } else {
        QString keyText = QStringLiteral("【%1】").arg(JoinKeyFieldNames(key.first));
        if (key.HasOwnSecondNames())
            keyText += QStringLiteral("（表二【%1】）").arg(JoinKeyFieldNames(key.second));
        const QString merged =
            QStringLiteral("审核结论：以关联字段") + keyText + QStringLiteral("合并 ") +
            HeaderReviewDialog::mergeSetText(mergeSheets).section(QLatin1Char(':'), 1);
        add(merged, false);
        const ReviewInput review = MakeReviewInput(sheets, mergeSheets, key);
        const GenerationChecks checks = CheckGenerations(review.input, review.sheetFields);
        const auto verdict = [&](const QString& table, const QString& refusal) {
            if (refusal.isEmpty())
                add(table + QStringLiteral("：可以生成。"), false);
            else
                // One line each: the refusal's own line breaks would cut the verdict apart.
                add(table + QStringLiteral("：不会生成——") + refusal.simplified(), true);
        };
        verdict(QStringLiteral("生成并列对比表"), checks.comparisonTable);
        verdict(QStringLiteral("生成合并表"), checks.mergedTable);
    }
    if (refused)
        *refused = flags;
    return lines;
}

void HeaderReviewDialog::addVerdict(const QColor& windowText)
{
    QList<bool> refused;
    const QStringList lines = ReviewVerdict(m_sheets, m_key, &refused);
    m_bold = true;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        m_color = refused[i] ? Red : windowText;
        addLine(lines[i]);
    }
    addLine(QString());
}

void HeaderReviewDialog::buildReport()
{
    const QColor windowText = reportView->palette().color(QPalette::WindowText);
    m_color = windowText;
    m_bold = false;
    m_firstLine = true;
    reportView->clear();

    addVerdict(windowText);
    m_color = windowText;
    m_bold = false;
    addLine(QStringLiteral("以下是您对表头的设置情况:"));
    m_mergeSheets.clear();

    for (const ReviewSheet& sheet : m_sheets) {
        m_color = Red;
        m_bold = true;
        addLine(sheet.sheetName + QString(36, QLatin1Char('=')));
        for (const ReviewSheet::Field& field : sheet.fields) {
            m_color = windowText;
            if (field.ticked)
                addLine(QStringLiteral("√") + field.text);
        }
    }

    addLine(QString());
    m_color = Red;
    m_bold = true;
    addLine(QStringLiteral("重要提示:请您仔细查核,尽量不要选择空表头(电子表格中的空字段)"));
    addLine(QStringLiteral("如:F15,F16这些字段没有对应数据"));
    addLine(QStringLiteral("选择的表中尽量要一个名称完全相同的字段名(表头),如表1中有个姓名,那么"
                           "表2或表3中也应该含有对应的姓名字段(表头)"));
    addLine(QString());

    // What each sheet lacks of its key fields ("姓名、工号"), with the sheets that lack it.
    QStringList missingTexts;
    QList<QStringList> sheetsMissing;
    for (const ReviewSheet& sheet : m_sheets) {
        bool hasTicked = false;
        for (const ReviewSheet::Field& field : sheet.fields)
            if (field.ticked) {
                hasTicked = true;
                break;
            }
        if (!hasTicked)
            continue;
        const QStringList& keyNames = m_mergeSheets.isEmpty() ? m_key.first : m_key.second;
        m_mergeSheets.append(sheet.sheetName);
        QStringList missing = keyNames;
        for (const ReviewSheet::Field& field : sheet.fields)
            if (keyNames.contains(field.text)) {
                addLine(QStringLiteral("【") + sheet.sheetName + QStringLiteral("】-") +
                        field.text);
                // Missing means what the generators would miss: their lookup ignores case.
                missing.removeIf([&field](const QString& key) {
                    return key.compare(field.text, Qt::CaseInsensitive) == 0;
                });
            }
        if (missing.isEmpty())
            continue;
        const QString missingText = missing.join(QStringLiteral("、"));
        qsizetype at = missingTexts.indexOf(missingText);
        if (at < 0) {
            at = missingTexts.size();
            missingTexts << missingText;
            sheetsMissing << QStringList();
        }
        sheetsMissing[at] << sheet.sheetName;
    }

    // The closing verdict must not claim a key field that a sheet of the merge set lacks: the
    // user would go on to a generation that can only fail; nor one of sheets that there are not.
    if (m_mergeSheets.isEmpty()) {
        addLine(QStringLiteral("没有勾选了字段的表格，无从检查关联字段。"));
    } else if (missingTexts.isEmpty()) {
        addLine(QStringLiteral("通过系统分析:得出上面的表格均含有关联字段,如果您认为有问题可以在"
                               "指定表头处重新指定表头直到符合你的要求!"));
    }
    for (qsizetype i = 0; i < missingTexts.size(); ++i) {
        QString line =
            QStringLiteral("以下表格没有关联字段【") + missingTexts[i] + QStringLiteral("】:");
        for (const QString& sheet : sheetsMissing[i])
            line += QStringLiteral("【") + sheet + QStringLiteral("】");
        addLine(line);
    }

    if (m_mergeSetLabel)
        m_mergeSetLabel->setText(mergeSetText(m_mergeSheets));
    reportView->moveCursor(QTextCursor::Start);
}

void HeaderReviewDialog::onOkClicked()
{
    RunSheetOrder(this, m_mergeSheets, m_generateSecondOnly);
    accept();
}
