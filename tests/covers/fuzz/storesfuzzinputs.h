#pragma once

// What one fuzz input does to the history loader and to the cover path;
// shared by the libFuzzer targets and the test that replays the kept corpus.

#include "coverthumbnail.h"
#include "historyfile.h"

#include <QBuffer>
#include <QImageReader>
#include <cstdlib>

namespace StoresFuzz {

// Any bytes as "history.json": either no history, or entries that survive
// being written and read again unchanged.
inline void historyInput(const QByteArray &data)
{
    const auto items = HistoryFile::parse(data);
    if (!items)
        return;
    const auto again = HistoryFile::parse(HistoryFile::encode(*items));
    if (!again || *again != *items)
        std::abort();
}

// Any bytes as a cover: either nothing, or a JPEG of at most 640 pixels a side.
inline void coverInput(const QByteArray &data)
{
    const auto jpeg = CoverThumbnail::make(data);
    if (!jpeg)
        return;
    QBuffer buffer;
    buffer.setData(*jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (reader.format() != "jpeg" || size.isEmpty() || size.width() > CoverThumbnail::maxSide
        || size.height() > CoverThumbnail::maxSide)
        std::abort();
}

} // namespace StoresFuzz
