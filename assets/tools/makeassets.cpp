// Draws the program's pictures: the program icon (PNG, several sizes), the hand pointer
// HAND-M.CUR, the list's drag pointer drag.ico and the two move-button pictures.
// Run by assets/tools/regenerate; its output is kept in assets/ so that a build needs
// nothing but a copy.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

QImage canvas(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A closed envelope whose flap meets the middle of the body.
void drawEnvelope(QPainter& p, const QRectF& r, const QColor& paper, const QColor& line, qreal width)
{
    p.setPen(QPen(line, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(paper);
    p.drawRoundedRect(r, r.width() * 0.06, r.width() * 0.06);
    QPainterPath flap;
    flap.moveTo(r.left() + width, r.top() + width);
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.58);
    flap.lineTo(r.right() - width, r.top() + width);
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

QImage programIcon(int size)
{
    QImage image = canvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);

    QLinearGradient bg(0, 0, 0, 256);
    bg.setColorAt(0, QColor(0x3b, 0x82, 0xf6));
    bg.setColorAt(1, QColor(0x1d, 0x4e, 0xd8));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);

    // Two letters behind, one in front: several messages folded into one.
    drawEnvelope(p, QRectF(40, 44, 132, 92), QColor(255, 255, 255, 110), QColor(255, 255, 255, 160), 7);
    drawEnvelope(p, QRectF(62, 70, 132, 92), QColor(255, 255, 255, 170), QColor(255, 255, 255, 210), 7);
    drawEnvelope(p, QRectF(60, 104, 150, 104), QColor(255, 255, 255), QColor(0x1e, 0x3a, 0x8a), 8);

    // The join badge.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x10, 0xb9, 0x81));
    p.drawEllipse(QPointF(194, 192), 38, 38);
    p.setPen(QPen(Qt::white, 12, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(194, 172), QPointF(194, 212));
    p.drawLine(QPointF(174, 192), QPointF(214, 192));
    return image;
}

// A pointing hand, index finger up; the fingertip is the hotspot.
constexpr int kHandHotX = 11;
constexpr int kHandHotY = 1;

QImage handPointer()
{
    QImage image = canvas(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath hand;
    hand.moveTo(9.5, 3);
    hand.cubicTo(9.5, 0.8, 13.5, 0.8, 13.5, 3);   // fingertip
    hand.lineTo(13.5, 12);
    hand.cubicTo(13.5, 10, 17.5, 10, 17.5, 12.5);   // middle finger
    hand.cubicTo(17.5, 10.5, 21.5, 10.5, 21.5, 13);  // ring finger
    hand.cubicTo(21.5, 11.5, 25.5, 11.5, 25.5, 14);  // little finger
    hand.lineTo(25.5, 21);
    hand.cubicTo(25.5, 25, 23.5, 28, 21.5, 29.5);
    hand.lineTo(12.5, 29.5);
    hand.cubicTo(11, 27.5, 9, 25, 5.5, 20.5);       // heel of the hand
    hand.cubicTo(4, 18.5, 6.5, 16, 8.5, 17.5);      // thumb
    hand.lineTo(9.5, 18.5);
    hand.closeSubpath();
    p.setPen(QPen(Qt::black, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    p.setPen(QPen(Qt::black, 1.0));
    p.drawLine(QPointF(13.5, 12), QPointF(13.5, 17));
    p.drawLine(QPointF(17.5, 12.5), QPointF(17.5, 17));
    p.drawLine(QPointF(21.5, 13), QPointF(21.5, 17));
    return image;
}

// A sheet with a folded corner and a double arrow: an entry being moved in the list.
QImage dragPointer()
{
    QImage image = canvas(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath sheet;
    sheet.moveTo(6.5, 2.5);
    sheet.lineTo(18.5, 2.5);
    sheet.lineTo(24.5, 8.5);
    sheet.lineTo(24.5, 29.5);
    sheet.lineTo(6.5, 29.5);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(0x1e, 0x3a, 0x8a), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    p.drawLine(QPointF(18.5, 2.5), QPointF(18.5, 8.5));
    p.drawLine(QPointF(18.5, 8.5), QPointF(24.5, 8.5));
    QPen arrow(QColor(0x25, 0x63, 0xeb), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(arrow);
    p.drawLine(QPointF(15.5, 11), QPointF(15.5, 26));
    p.drawPolyline(QPolygonF({QPointF(11.5, 15), QPointF(15.5, 11), QPointF(19.5, 15)}));
    p.drawPolyline(QPolygonF({QPointF(11.5, 22), QPointF(15.5, 26), QPointF(19.5, 22)}));
    return image;
}

QImage moveArrow(bool up)
{
    QImage image = canvas(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (!up) {
        p.translate(0, 32);
        p.scale(1, -1);
    }
    QPainterPath arrow;
    arrow.moveTo(16, 4);
    arrow.lineTo(28, 17);
    arrow.lineTo(20.5, 17);
    arrow.lineTo(20.5, 28);
    arrow.lineTo(11.5, 28);
    arrow.lineTo(11.5, 17);
    arrow.lineTo(4, 17);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(0x1e, 0x40, 0xaf), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0x3b, 0x82, 0xf6));
    p.drawPath(arrow);
    return image;
}

void put16(QByteArray& d, quint16 v)
{
    d.append(static_cast<char>(v & 0xff)).append(static_cast<char>(v >> 8));
}
void put32(QByteArray& d, quint32 v)
{
    put16(d, static_cast<quint16>(v & 0xffff));
    put16(d, static_cast<quint16>(v >> 16));
}

// One 32-bit image in the Windows icon/cursor layout: the directory with one entry, a
// BITMAPINFOHEADER of twice the height, the pixels bottom-up in BGRA, then the 1-bit
// AND mask (rows padded to 4 bytes) that older readers use.
QByteArray iconFile(const QImage& source, bool cursor, int hotX, int hotY)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    const int maskRow = ((w + 31) / 32) * 4;

    QByteArray bitmap;
    put32(bitmap, 40);
    put32(bitmap, static_cast<quint32>(w));
    put32(bitmap, static_cast<quint32>(h * 2));
    put16(bitmap, 1);   // planes
    put16(bitmap, 32);  // bits per pixel
    put32(bitmap, 0);   // no compression
    put32(bitmap, static_cast<quint32>(w * h * 4 + maskRow * h));
    put32(bitmap, 0);
    put32(bitmap, 0);
    put32(bitmap, 0);
    put32(bitmap, 0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const QRgb px = image.pixel(x, y);
            bitmap.append(static_cast<char>(qBlue(px))).append(static_cast<char>(qGreen(px)));
            bitmap.append(static_cast<char>(qRed(px))).append(static_cast<char>(qAlpha(px)));
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskRow, '\0');
        for (int x = 0; x < w; ++x)
            if (qAlpha(image.pixel(x, y)) < 128)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        bitmap.append(row);
    }

    QByteArray file;
    put16(file, 0);
    put16(file, cursor ? 2 : 1);
    put16(file, 1);
    file.append(static_cast<char>(w == 256 ? 0 : w)).append(static_cast<char>(h == 256 ? 0 : h));
    file.append('\0').append('\0');
    put16(file, static_cast<quint16>(cursor ? hotX : 1));   // icon: planes
    put16(file, static_cast<quint16>(cursor ? hotY : 32));  // icon: bits per pixel
    put32(file, static_cast<quint32>(bitmap.size()));
    put32(file, 6 + 16);
    file.append(bitmap);
    return file;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        std::fprintf(stderr, "makeassets: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool savePng(const QImage& image, const QString& path)
{
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "makeassets: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeassets ASSETS_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = true;
    for (const int size : {16, 32, 48, 64, 128, 256})
        ok &= savePng(programIcon(size), out.filePath(QStringLiteral("icons/plicato-%1.png").arg(size)));
    ok &= writeFile(out.filePath(QStringLiteral("HAND-M.CUR")), iconFile(handPointer(), true, kHandHotX, kHandHotY));
    ok &= writeFile(out.filePath(QStringLiteral("drag.ico")), iconFile(dragPointer(), false, 0, 0));
    ok &= savePng(moveArrow(true), out.filePath(QStringLiteral("pictures/move-up.png")));
    ok &= savePng(moveArrow(false), out.filePath(QStringLiteral("pictures/move-down.png")));
    return ok ? 0 : 1;
}
