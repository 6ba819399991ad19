/*
 * Paints the tray icon for a symbol and keeps it as an image and as an icon. icon() builds on
 * image(), which calls draw() on a miss; draw() paints the row twice, the grown rim first and the
 * dots over it, so that order must stay. Cached entries are not dropped or redrawn.
 */
#include "trayiconpainter.h"

#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace {
constexpr double dotSide = 3.6;
constexpr double restingY = 4.5;
constexpr double liftedY = 11.5;

// A square given from the bottom left, as the dots are laid out, turned into
// Qt's top-left coordinates.
QRectF fromBottom(double x, double y, double side)
{
    // y counts up from the bottom edge: a resting dot's top is at 18 - 4.5 - 3.6 = 9.9.
    return QRectF(x, TrayIconPainter::heightPoints - y - side, side, side);
}

// Draws the dots: with grow > 0 the rim under them, with 0 the dots themselves.
void drawDots(QPainter &painter, const QString &symbol, const QColor &ink, double grow)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    for (int i = 0; i < 5; ++i) {
        // Dots start at 1, 6, 11, 16 and 21; the last ends at 24.6, leaving 1 point at the right
        // as at the left.
        const double x = 1 + 5 * i;
        if (i != 3 || symbol == QLatin1String("idle")) {
            painter.drawEllipse(fromBottom(x, restingY, dotSide).adjusted(-grow, -grow, grow, grow));
        } else if (symbol == QLatin1String("playing")) {
            // Moving out 0.4 and widening by 0.8 keeps the centre in place.
            painter.drawEllipse(fromBottom(x - 0.4, liftedY - 0.4, dotSide + 0.8).adjusted(-grow, -grow, grow, grow));
        } else {
            // Any symbol other than the two above gets the ring. The stroke is centred on its
            // outline, so the rim's 2.2-point pen shows 0.6 both outside and inside the 1-point
            // ring.
            painter.setPen(QPen(ink, 1 + 2 * grow));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(fromBottom(x + 0.2, liftedY + 0.2, dotSide - 0.4));
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
        }
    }
}
}

QImage TrayIconPainter::draw(const QString &symbol)
{
    // 25.6 points make 51.2 pixels, rounded up to 52 so the right edge is not cut.
    QImage image(int(std::ceil(widthPoints * pixelsPerPoint)), int(std::ceil(heightPoints * pixelsPerPoint)),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixelsPerPoint, pixelsPerPoint);
    drawDots(painter, symbol, rim, rimPoints);
    drawDots(painter, symbol, fill, 0);
    return image;
}

QImage TrayIconPainter::image(const QString &symbol)
{
    auto found = m_images.constFind(symbol);
    if (found == m_images.constEnd())
        found = m_images.insert(symbol, draw(symbol));
    return *found;
}

QIcon TrayIconPainter::icon(const QString &symbol)
{
    auto found = m_icons.constFind(symbol);
    if (found == m_icons.constEnd())
        found = m_icons.insert(symbol, QIcon(QPixmap::fromImage(image(symbol))));
    return *found;
}
