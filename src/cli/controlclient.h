#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdio>

// The shell's side of the control socket: sends one request to the running
// instance, prints what it answers, and gives the exit code.
namespace ControlClient {
// The exit code when no instance answers.
constexpr int notRunning = 3;

int run(const QString &directory, const QJsonObject &request, std::FILE *out = stdout, std::FILE *err = stderr);
}
