#include "coverthumbnail.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

std::optional<QByteArray> CoverThumbnail::make(const QByteArray &encoded)
{
    // The limit is process-wide; setting it once before the first decode is enough.
    static const bool limited = [] {
        QImageReader::setAllocationLimit(allocationLimitMiB);
        return true;
    }();
    Q_UNUSED(limited);

    if (encoded.isEmpty() || encoded.size() > maxInputBytes)
        return std::nullopt;
    QBuffer input;
    input.setData(encoded);
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The format comes from the bytes alone: covers arrive as extension-less
    // temporary files and as HTTP bodies of any declared type.
    QImageReader reader(&input);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);

    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty() || declared.width() > maxDeclaredSide
        || declared.height() > maxDeclaredSide || qint64(declared.width()) * declared.height() > maxDeclaredPixels)
        return std::nullopt;
    // Never upscaled; a box is square, so the stored orientation does not matter here.
    if (declared.width() > maxSide || declared.height() > maxSide) {
        QSize target = declared.scaled(maxSide, maxSide, Qt::KeepAspectRatio);
        reader.setScaledSize(target.expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // A reader that ignored the scaled size still gets the picture down to size.
    if (image.width() > maxSide || image.height() > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: lay the picture on white rather than on
        // whatever colour the transparent pixels happen to hold.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }

    QByteArray jpeg;
    QBuffer output(&jpeg);
    if (!output.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(jpegQuality);
    if (!writer.write(image) || jpeg.isEmpty())
        return std::nullopt;
    return jpeg;
}
