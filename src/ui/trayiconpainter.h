#pragma once

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QString>

// The tray icon: five dots in a row; "playing" lifts the fourth and makes it a
// little larger, "paused" lifts it as a hollow ring. Linux trays do not tint
// template images, so the dots are drawn dark for a light panel and light for
// a dark one. Each look is drawn once and kept for the run.
class TrayIconPainter {
public:
    enum class Panel { Light, Dark };

    // The icon's size in points, and how many pixels a point gets.
    static constexpr double widthPoints = 25.6;
    static constexpr double heightPoints = 18;
    static constexpr int pixelsPerPoint = 2;

    static QImage draw(const QString &symbol, Panel panel);
    // The image for symbol from the cache, drawn on first use.
    QIcon icon(const QString &symbol, Panel panel);
    QImage image(const QString &symbol, Panel panel);
    // A panel whose window colour is dark gets light dots.
    static Panel panelFor(const QColor &windowColour);

private:
    QHash<QString, QImage> m_images;
    QHash<QString, QIcon> m_icons;
};
