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
    return QRectF(x, TrayIconPainter::heightPoints - y - side, side, side);
}

QString cacheKey(const QString &symbol, TrayIconPainter::Panel panel)
{
    return symbol + (panel == TrayIconPainter::Panel::Dark ? QStringLiteral("/dark") : QStringLiteral("/light"));
}
}

QImage TrayIconPainter::draw(const QString &symbol, Panel panel)
{
    QImage image(int(std::ceil(widthPoints * pixelsPerPoint)), int(std::ceil(heightPoints * pixelsPerPoint)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QColor ink = panel == Panel::Dark ? QColor(Qt::white) : QColor(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixelsPerPoint, pixelsPerPoint);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    for (int i = 0; i < 5; ++i) {
        const double x = 1 + 5 * i;
        if (i != 3 || symbol == QLatin1String("idle")) {
            painter.drawEllipse(fromBottom(x, restingY, dotSide));
        } else if (symbol == QLatin1String("playing")) {
            painter.drawEllipse(fromBottom(x - 0.4, liftedY - 0.4, dotSide + 0.8));
        } else {
            painter.setPen(QPen(ink, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(fromBottom(x + 0.2, liftedY + 0.2, dotSide - 0.4));
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
        }
    }
    return image;
}

QImage TrayIconPainter::image(const QString &symbol, Panel panel)
{
    const QString key = cacheKey(symbol, panel);
    auto found = m_images.constFind(key);
    if (found == m_images.constEnd())
        found = m_images.insert(key, draw(symbol, panel));
    return *found;
}

QIcon TrayIconPainter::icon(const QString &symbol, Panel panel)
{
    const QString key = cacheKey(symbol, panel);
    auto found = m_icons.constFind(key);
    if (found == m_icons.constEnd())
        found = m_icons.insert(key, QIcon(QPixmap::fromImage(image(symbol, panel))));
    return *found;
}

TrayIconPainter::Panel TrayIconPainter::panelFor(const QColor &windowColour)
{
    return windowColour.lightness() < 128 ? Panel::Dark : Panel::Light;
}
