/*
 * Fits four fixed hues to whatever background they are drawn on. Each named getter passes its hue
 * to readable() with the ratio for text or for graphics; readable() measures with contrast(),
 * which builds on luminance(), and shifts the lightness until the ratio is met. Nothing is stored,
 * so a result depends on the arguments alone.
 */
#include "statuscolours.h"

#include <cmath>

namespace {
const QColor warningHue(0xd9, 0x82, 0x2b);
const QColor failureHue(0xd6, 0x45, 0x45);
const QColor successHue(0x2e, 0x9d, 0x4f);
const QColor busyHue(0x3d, 0x7a, 0xd6);

// Undoes the sRGB curve: a straight slope near black, a power above it, so 0.5 becomes about
// 0.214.
double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}
}

StatusColours::StatusColours(QObject *parent)
    : QObject(parent)
{
}

QColor StatusColours::warning(const QColor &background) const { return readable(warningHue, background, textContrast); }
QColor StatusColours::failure(const QColor &background) const { return readable(failureHue, background, textContrast); }
QColor StatusColours::success(const QColor &background) const { return readable(successHue, background, textContrast); }
QColor StatusColours::busy(const QColor &background) const { return readable(busyHue, background, graphicsContrast); }

double StatusColours::contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a.toRgb());
    const double lb = luminance(b.toRgb());
    // The lighter colour goes on top, so argument order does not matter; black and white give 1.05
    // / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor StatusColours::readable(const QColor &hue, const QColor &background, double ratio)
{
    const QColor bg = background.isValid() ? background.toRgb() : QColor(Qt::white);
    if (contrast(hue, bg) >= ratio)
        return hue;
    // Darker on a light background, lighter on a dark one: whichever end
    // can reach the ratio at all.
    const bool darken = contrast(Qt::black, bg) >= contrast(Qt::white, bg);
    const QColor hsl = hue.toHsl();
    const float start = hsl.lightnessF();
    const float end = darken ? 0.0f : 1.0f;
    for (int step = 1; step <= 100; ++step) {
        // Small steps from the hue's own lightness make the first match the closest one: from 0.5
        // towards black, step 10 tries 0.45.
        const float lightness = start + (end - start) * float(step) / 100.0f;
        const QColor candidate = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness).toRgb();
        if (contrast(candidate, bg) >= ratio)
            return candidate;
    }
    // Step 100 already tried this end. Black's and white's ratios multiply to 21, so the better
    // one is at least 4.58, and only a ratio above that gets here.
    return darken ? QColor(Qt::black) : QColor(Qt::white);
}
