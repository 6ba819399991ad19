#include "coverimageprovider.h"

#include "panelmodel.h"

CoverImageProvider::CoverImageProvider(PanelModel *panel)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , m_panel(panel)
{
}

QImage CoverImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QImage image;
    if (m_panel) {
        if (const std::optional<QByteArray> jpeg = m_panel->coverImage(id))
            image = QImage::fromData(*jpeg);
    }
    if (!image.isNull() && requestedSize.isValid())
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (size)
        *size = image.size();
    return image;
}
