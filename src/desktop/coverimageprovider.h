#pragma once

#include <QPointer>
#include <QQuickImageProvider>

class PanelModel;

// Answers "image://cover/<id>" with the cover the panel model names, decoded
// from the store's JPEG. Images load synchronously (the panel's Image is not
// asynchronous), so the store is only read on the main thread.
class CoverImageProvider : public QQuickImageProvider {
public:
    explicit CoverImageProvider(PanelModel *panel);
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    QPointer<PanelModel> m_panel;
};
