#pragma once

#include <QString>

// Orders release version strings: dotted numbers compare part by part
// ("1.10" is newer than "1.9"; "1.2" equals "1.2.0"), and text after the
// numbers marks a pre-release, older than the bare version ("2.0-rc1" < "2.0").
namespace ReleaseVersion {

// Starts with a number.
bool isValid(const QString &version);

// Negative, zero or positive as a is older than, equal to or newer than b.
// Both must be valid.
int compare(const QString &a, const QString &b);

} // namespace ReleaseVersion
