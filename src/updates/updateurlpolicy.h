#pragma once

#include <QString>
#include <QUrl>

// Which addresses the updater fetches from. https anywhere; plain http only on
// this computer, since anyone on the path could otherwise swap the feed, or
// hand over an older package that still carries a valid signature.
namespace UpdateUrlPolicy {

// Empty when the address may be fetched, else the reason it may not.
QString refusal(const QUrl &url);

// A literal loopback address (127.0.0.0/8, ::1) or "localhost".
bool isLoopbackHost(const QString &host);

// Links that are only shown or opened in a browser (release notes, download
// page) must be http or https; any other scheme is dropped.
bool isWebLink(const QUrl &url);

} // namespace UpdateUrlPolicy
