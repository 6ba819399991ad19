import QtQuick

// Small drawn symbols of the display setup, so they look the same under
// every icon theme: "waves" (a display calling), "warning", "display",
// "check", "eye" and "eyeSlash".
Canvas {
    id: glyph
    property string kind: "display"
    property color color: palette.windowText
    implicitWidth: 16
    implicitHeight: 16
    onKindChanged: requestPaint()
    onColorChanged: requestPaint()
    Accessible.ignored: true

    onPaint: {
        const c = getContext("2d")
        const w = width, h = height, m = Math.min(w, h)
        c.reset()
        c.strokeStyle = glyph.color
        c.fillStyle = glyph.color
        c.lineWidth = Math.max(1.2, m / 10)
        c.lineCap = "round"
        c.lineJoin = "round"
        const cx = w / 2, cy = h / 2
        if (kind === "waves") {
            c.beginPath(); c.arc(cx, cy, m * 0.12, 0, 2 * Math.PI); c.fill()
            for (const r of [m * 0.28, m * 0.45]) {
                c.beginPath(); c.arc(cx, cy, r, -Math.PI / 4, Math.PI / 4); c.stroke()
                c.beginPath(); c.arc(cx, cy, r, Math.PI * 3 / 4, Math.PI * 5 / 4); c.stroke()
            }
        } else if (kind === "warning") {
            c.beginPath()
            c.moveTo(cx, m * 0.08); c.lineTo(w - m * 0.05, h - m * 0.1); c.lineTo(m * 0.05, h - m * 0.1)
            c.closePath(); c.stroke()
            c.beginPath(); c.moveTo(cx, m * 0.38); c.lineTo(cx, m * 0.64); c.stroke()
            c.beginPath(); c.arc(cx, m * 0.78, c.lineWidth * 0.6, 0, 2 * Math.PI); c.fill()
        } else if (kind === "display") {
            c.beginPath(); c.roundedRect(m * 0.06, m * 0.2, w - m * 0.12, h - m * 0.4, m * 0.08, m * 0.08); c.fill()
        } else if (kind === "check") {
            c.beginPath(); c.arc(cx, cy, m * 0.48, 0, 2 * Math.PI); c.fill()
            c.strokeStyle = "white"
            c.beginPath(); c.moveTo(m * 0.28, m * 0.52); c.lineTo(m * 0.44, m * 0.68); c.lineTo(m * 0.72, m * 0.34); c.stroke()
        } else if (kind === "eye" || kind === "eyeSlash") {
            c.beginPath()
            c.moveTo(m * 0.05, cy)
            c.quadraticCurveTo(cx, m * 0.05, w - m * 0.05, cy)
            c.quadraticCurveTo(cx, h - m * 0.05, m * 0.05, cy)
            c.stroke()
            c.beginPath(); c.arc(cx, cy, m * 0.14, 0, 2 * Math.PI); c.fill()
            if (kind === "eyeSlash") {
                c.beginPath(); c.moveTo(m * 0.15, m * 0.12); c.lineTo(w - m * 0.15, h - m * 0.12); c.stroke()
            }
        }
    }
}
