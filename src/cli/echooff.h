#pragma once

#include <termios.h>

// Turns terminal echo off for as long as it lives, so a secret typed at a
// prompt does not show. Does nothing when the descriptor is no terminal.
class EchoOff {
public:
    explicit EchoOff(int fd);
    ~EchoOff();
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    int m_fd;
    termios m_saved{};
    bool m_active = false;
};
