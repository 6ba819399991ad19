/*
 * Reads an update feed into plain strings, checking its structure but not its values. parse()
 * walks from rss through the channel to the items in one forward pass, and readItem() fills one
 * item at a time. Each element entered has to be read or skipped to its end before the loop goes
 * on, because readNextStartElement() stops at the end tag of the current element. One bad item or
 * XML error refuses the whole feed; there is no partial result.
 */
#include "appcast.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace {

bool isSparkle(const QXmlStreamReader &xml, QLatin1String name)
{
    // Compares the namespace and not the prefix, so a feed may bind the namespace to another
    // prefix.
    return xml.namespaceUri() == QLatin1String(Appcast::sparkleNamespace) && xml.name() == name;
}

bool isPlain(const QXmlStreamReader &xml, QLatin1String name)
{
    // Takes only names without a namespace, so an atom:link in the channel is not mistaken for its
    // link.
    return xml.namespaceUri().isEmpty() && xml.name() == name;
}

QString sparkleAttribute(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    return attributes.value(QLatin1String(Appcast::sparkleNamespace), name).toString().trimmed();
}

// Expects the reader on the item's start tag and leaves it on the matching end tag. If the XML
// breaks off, it returns what it has and parse() finds the error on the reader.
AppcastItem readItem(QXmlStreamReader &xml)
{
    AppcastItem item;
    // Older feeds put the versions on the enclosure instead of the item.
    QString enclosureVersion;
    QString enclosureShortVersion;
    while (xml.readNextStartElement()) {
        // A repeated element overwrites the earlier one. readElementText() raises an error on a
        // child element, so markup inside one of these fields makes parse() refuse the feed.
        if (isSparkle(xml, QLatin1String("version"))) {
            item.version = xml.readElementText().trimmed();
        } else if (isSparkle(xml, QLatin1String("shortVersionString"))) {
            item.shortVersionString = xml.readElementText().trimmed();
        } else if (isSparkle(xml, QLatin1String("releaseNotesLink"))) {
            item.releaseNotesLink = xml.readElementText().trimmed();
        } else if (isPlain(xml, QLatin1String("title"))) {
            item.title = xml.readElementText().trimmed();
        } else if (isPlain(xml, QLatin1String("link"))) {
            item.link = xml.readElementText().trimmed();
        } else if (isPlain(xml, QLatin1String("enclosure"))) {
            const QXmlStreamAttributes attributes = xml.attributes();
            AppcastEnclosure enclosure;
            enclosure.type = attributes.value(QLatin1String("type")).toString().trimmed();
            enclosure.url = attributes.value(QLatin1String("url")).toString().trimmed();
            enclosure.length = attributes.value(QLatin1String("length")).toString().trimmed();
            enclosure.edSignature = sparkleAttribute(attributes, QLatin1String("edSignature"));
            enclosure.releaseSignature = attributes.value(QLatin1String(Appcast::lumasongNamespace),
                                                          QLatin1String("releaseSignature")).toString().trimmed();
            // The first enclosure that carries a version wins: with 1.2 on the first and 1.3 on
            // the second, 1.2 is kept.
            if (enclosureVersion.isEmpty())
                enclosureVersion = sparkleAttribute(attributes, QLatin1String("version"));
            if (enclosureShortVersion.isEmpty())
                enclosureShortVersion = sparkleAttribute(attributes, QLatin1String("shortVersionString"));
            item.enclosures.append(enclosure);
            // Without this the loop would meet the enclosure's own end tag, take it for the item's
            // and lose the fields after it.
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    // The item's own version takes precedence over one found on an enclosure.
    if (item.version.isEmpty())
        item.version = enclosureVersion;
    if (item.shortVersionString.isEmpty())
        item.shortVersionString = enclosureShortVersion;
    return item;
}

} // namespace

std::optional<Appcast> Appcast::parse(const QByteArray &data, QString *error)
{
    QXmlStreamReader xml(data);
    Appcast appcast;
    bool sawChannel = false;
    QString problem;

    if (!xml.readNextStartElement() || !isPlain(xml, QLatin1String("rss"))) {
        problem = QCoreApplication::translate("Appcast", "it is not an RSS document");
    } else {
        while (xml.readNextStartElement()) {
            // Only the first channel counts; later ones are skipped whole.
            if (!isPlain(xml, QLatin1String("channel")) || sawChannel) {
                xml.skipCurrentElement();
                continue;
            }
            sawChannel = true;
            while (xml.readNextStartElement()) {
                if (isPlain(xml, QLatin1String("item"))) {
                    const AppcastItem item = readItem(xml);
                    // The first such problem is kept while reading goes on. The item is not yet in
                    // the list, so after two items the next is "release 3".
                    if (item.version.isEmpty() && problem.isEmpty())
                        problem = QCoreApplication::translate("Appcast", "release %1 has no sparkle:version")
                                      .arg(appcast.items.size() + 1);
                    appcast.items.append(item);
                } else if (isPlain(xml, QLatin1String("link"))) {
                    appcast.link = xml.readElementText().trimmed();
                } else {
                    xml.skipCurrentElement();
                }
            }
        }
        // Reads to the end so that trailing garbage counts as malformed too.
        while (!xml.atEnd())
            xml.readNext();
    }
    // An XML error replaces an earlier problem, since it may be its cause: a feed cut off inside
    // an item also leaves that item without a version.
    if (xml.hasError())
        problem = QCoreApplication::translate("Appcast", "%1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber());
    else if (problem.isEmpty() && !sawChannel)
        problem = QCoreApplication::translate("Appcast", "it has no channel");

    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    return appcast;
}
