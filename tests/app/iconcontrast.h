#pragma once

// How well a tray icon stands out from the tray behind it: the icon is laid
// over a plain background and each of its five dot columns is measured by
// its pixel of highest contrast (WCAG contrast ratio, 1 to 21).

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cmath>

namespace IconContrast {
inline double luminance(const QColor &colour)
{
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

inline double ratio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline QImage onBackground(const QImage &icon, const QColor &background)
{
    QImage shown(icon.size(), QImage::Format_RGB32);
    shown.fill(background);
    QPainter painter(&shown);
    painter.drawImage(0, 0, icon);
    return shown;
}

// The highest contrast to the background in each of the icon's five dot
// columns (a column is a fifth of the width, wherever the dot sits in it).
inline QList<double> columnContrasts(const QImage &icon, const QColor &background)
{
    const QImage shown = onBackground(icon, background);
    QList<double> best(5, 1.0);
    for (int x = 0; x < shown.width(); ++x) {
        const int column = std::min(4, x * 5 / shown.width());
        for (int y = 0; y < shown.height(); ++y)
            best[column] = std::max(best[column], ratio(QColor(shown.pixel(x, y)), background));
    }
    return best;
}
}
