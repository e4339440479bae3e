// Draws the program's pictures into app/images. Run through make_images.sh; the results are
// committed, so a normal build does not need this program.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#ifdef HAVE_SVG
#include <QSvgGenerator>
#endif

namespace {
const QColor BandTop(249, 238, 193);
const QColor BandBottom(249, 219, 170);
const QColor Leaf(46, 150, 60);
const QColor LeafDark(24, 100, 36);
const QColor Heart(220, 30, 40);

QPainterPath heartPath(const QPointF& centre, double size)
{
    // Two lobes and a point, built on a unit square centred on `centre`.
    const double s = size / 2;
    QPainterPath path;
    path.moveTo(centre.x(), centre.y() + s);
    path.cubicTo(centre.x() - 1.4 * s, centre.y() - 0.1 * s, centre.x() - 0.9 * s,
                 centre.y() - 1.2 * s, centre.x(), centre.y() - 0.45 * s);
    path.cubicTo(centre.x() + 0.9 * s, centre.y() - 1.2 * s, centre.x() + 1.4 * s,
                 centre.y() - 0.1 * s, centre.x(), centre.y() + s);
    return path;
}

// A green figure with raised arms holding a red heart, scaled into `area`.
void drawFigure(QPainter& p, const QRectF& area)
{
    p.save();
    p.translate(area.topLeft());
    p.scale(area.width() / 78.0, area.height() / 75.0);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(LeafDark, 1.5));
    p.setBrush(Leaf);
    // Body: a rounded trunk widening toward the feet.
    QPainterPath body;
    body.moveTo(30, 34);
    body.quadTo(39, 30, 48, 34);
    body.lineTo(53, 70);
    body.quadTo(39, 74, 25, 70);
    body.closeSubpath();
    p.drawPath(body);
    // Arms reaching up to the heart.
    QPen arm(Leaf, 6, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arm);
    p.drawLine(QPointF(31, 38), QPointF(19, 24));
    p.drawLine(QPointF(47, 38), QPointF(59, 24));
    // Head.
    p.setPen(QPen(LeafDark, 1.5));
    p.drawEllipse(QPointF(39, 22), 8, 8);
    // A leaf sprouting from the head.
    QPainterPath sprout;
    sprout.moveTo(39, 14);
    sprout.quadTo(45, 4, 54, 6);
    sprout.quadTo(48, 14, 39, 14);
    p.drawPath(sprout);
    // The heart between the hands.
    p.setPen(QPen(QColor(150, 10, 20), 1.2));
    p.setBrush(Heart);
    p.drawPath(heartPath(QPointF(39, 47), 16));
    p.restore();
}

QImage logo()
{
    QImage image(78, 75, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient band(0, 0, 0, 75);
    band.setColorAt(0, BandTop);
    band.setColorAt(1, BandBottom);
    p.fillRect(image.rect(), band);
    drawFigure(p, QRectF(0, 0, 78, 75));
    return image;
}

QImage aboutButton()
{
    QImage image(19, 20, QImage::Format_RGB32);
    image.fill(QColor(239, 239, 239));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(0.5, 0.5, 18, 14), 5, 5);
    QPainterPath tail;
    tail.moveTo(4, 13);
    tail.lineTo(3, 19.5);
    tail.lineTo(10, 13);
    tail.closeSubpath();
    bubble = bubble.united(tail);
    p.setPen(QPen(QColor(170, 120, 0), 1));
    p.setBrush(QColor(255, 214, 40));
    p.drawPath(bubble);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(90, 50, 0));
    p.drawText(QRectF(0, 0, 19, 15), Qt::AlignCenter, QStringLiteral("?"));
    return image;
}

QImage workbookButton()
{
    QImage image(20, 21, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // A sheet with a green title row and a grid of cells, one corner folded.
    const QRect sheet(2, 2, 16, 17);
    p.fillRect(sheet, Qt::white);
    p.fillRect(QRect(2, 2, 16, 4), QColor(33, 128, 70));
    p.setPen(QColor(150, 180, 160));
    for (int y = 9; y < 19; y += 3)
        p.drawLine(3, y, 17, y);
    for (int x = 7; x < 18; x += 5)
        p.drawLine(x, 6, x, 18);
    p.setPen(QColor(20, 90, 45));
    p.drawRect(sheet.adjusted(0, 0, -1, -1));
    return image;
}

// The program icon on a 64-unit square; every size and the SVG are drawn from this one drawing.
void drawIcon(QPainter& p, double size)
{
    p.save();
    p.scale(size / 64.0, size / 64.0);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(BandTop);
    p.drawRoundedRect(QRectF(1, 1, 62, 62), 12, 12);
    drawFigure(p, QRectF(4, 3, 56, 58));
    p.restore();
}

QImage icon(int size = 64)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    drawIcon(p, size);
    return image;
}

// The desktop's icon theme looks for apps/qinghe-merge in each hicolor size folder.
bool saveThemeIcons(const QDir& dir)
{
    bool ok = true;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("icons/hicolor/%1x%1/apps").arg(size);
        ok = dir.mkpath(folder) && ok;
        const QString path = dir.filePath(folder + QStringLiteral("/qinghe-merge.png"));
        if (!icon(size).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ok = false;
        }
    }
#ifdef HAVE_SVG
    const QString folder = QStringLiteral("icons/hicolor/scalable/apps");
    ok = dir.mkpath(folder) && ok;
    QSvgGenerator svg;
    svg.setFileName(dir.filePath(folder + QStringLiteral("/qinghe-merge.svg")));
    svg.setSize(QSize(64, 64));
    svg.setViewBox(QRect(0, 0, 64, 64));
    svg.setTitle(QStringLiteral("青禾电子表格合并工具"));
    QPainter p;
    if (!p.begin(&svg)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
        return false;
    }
    drawIcon(p, 64);
    p.end();
#endif
    return ok;
}

bool save(const QImage& image, const QDir& dir, const char* name, const char* format)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (image.save(path, format, 95))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}
} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_images OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    bool ok = save(logo(), dir, "logo.jpg", "JPG");
    ok = save(aboutButton(), dir, "about.jpg", "JPG") && ok;
    ok = save(workbookButton(), dir, "workbook.png", "PNG") && ok;
    ok = save(icon(), dir, "icon.png", "PNG") && ok;
    ok = saveThemeIcons(dir) && ok;
    return ok ? 0 : 1;
}
