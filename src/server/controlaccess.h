#pragma once

#include "httprequest.h"

#include <QString>
#include <QStringList>
#include <optional>

// Who may send commands to the feed. Displays, scripts and curl send no
// browser headers and are let through; a browser is let through only for a
// page of the feed itself. Refused: a page of another site (Sec-Fetch-Site
// cross-site or same-site, or an Origin that is not the address the request
// went to), and a Host that is a name this machine does not answer to, which
// is how a page whose own name was made to point at the feed (DNS rebinding)
// shows itself.
namespace ControlAccess {

struct Policy {
    bool enabled = true;
    QStringList allowedHostNames; // besides IP literals, localhost and the machine's name
    QString machineHostName;
};

// Why the request is refused, or nothing when it may go on.
std::optional<QString> refusal(const HttpRequest &request, const Policy &policy);

// The machine's own host name, as the system names it (no lookup).
QString machineHostName();

} // namespace ControlAccess
