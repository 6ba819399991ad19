#pragma once

#include <QColor>
#include <QObject>

// The colours that carry meaning in the windows (a warning, a failure,
// success, something busy), made from a fixed hue for each and the window's
// own background so they stay readable in light and dark palettes: text at
// least 4.5:1, drawn marks at least 3:1 (WCAG 2).
class StatusColours : public QObject {
    Q_OBJECT
public:
    static constexpr double textContrast = 4.5;
    static constexpr double graphicsContrast = 3.0;

    explicit StatusColours(QObject *parent = nullptr);

    // Text and glyphs on background.
    Q_INVOKABLE QColor warning(const QColor &background) const;
    Q_INVOKABLE QColor failure(const QColor &background) const;
    Q_INVOKABLE QColor success(const QColor &background) const;
    // A busy indicator's marks on background.
    Q_INVOKABLE QColor busy(const QColor &background) const;

    // WCAG 2's contrast ratio of two opaque colours, 1 to 21.
    static double contrast(const QColor &a, const QColor &b);
    // hue with its lightness moved away from background's until the two
    // reach ratio; the nearest of black and white when no lightness does.
    static QColor readable(const QColor &hue, const QColor &background, double ratio);
};
