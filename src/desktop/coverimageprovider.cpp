#include "coverimageprovider.h"

#include "panelmodel.h"

#include <QBuffer>
#include <QImageReader>

CoverImageProvider::CoverImageProvider(PanelModel *panel)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , m_panel(panel)
{
}

QImage CoverImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QImage image;
    if (m_panel) {
        if (std::optional<QByteArray> jpeg = m_panel->coverImage(id)) {
            QBuffer buffer(&*jpeg);
            QImageReader reader(&buffer, "jpeg");
            // The panel asks for a thumbnail: the JPEG decoder makes it at
            // that size instead of decoding the whole picture first.
            const QSize full = reader.size();
            if (requestedSize.isValid() && full.isValid()
                && (full.width() > requestedSize.width() || full.height() > requestedSize.height()))
                reader.setScaledSize(full.scaled(requestedSize, Qt::KeepAspectRatio));
            image = reader.read();
        }
    }
    if (size)
        *size = image.size();
    return image;
}
