#pragma once

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QString>

// The tray icon: five dots in a row; "playing" lifts the fourth and makes it a
// little larger, "paused" lifts it as a hollow ring. Linux trays do not tint
// template images, and a tray may be dark or light whatever the app's own
// palette, so the dots are light with a dark rim: they stand out on either.
// Each look is drawn once and kept for the run.
class TrayIconPainter {
public:
    // The icon's size in points, and how many pixels a point gets.
    static constexpr double widthPoints = 25.6;
    static constexpr double heightPoints = 18;
    static constexpr int pixelsPerPoint = 2;
    // The rim's width outside each dot, in points.
    static constexpr double rimPoints = 0.6;
    static inline const QColor fill{0xf4, 0xf4, 0xf4};
    static inline const QColor rim{0x14, 0x14, 0x14};

    static QImage draw(const QString &symbol);
    // The image for symbol from the cache, drawn on first use.
    QIcon icon(const QString &symbol);
    QImage image(const QString &symbol);

private:
    QHash<QString, QImage> m_images;
    QHash<QString, QIcon> m_icons;
};
