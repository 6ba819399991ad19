/*
 * Saves the terminal's settings, clears the echo flag and puts the saved settings back on
 * destruction.
 */
#include "echooff.h"

EchoOff::EchoOff(int fd)
    : m_fd(fd)
{
    if (tcgetattr(m_fd, &m_saved) != 0)
        return;
    termios quiet = m_saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    m_active = tcsetattr(m_fd, TCSAFLUSH, &quiet) == 0;
}

EchoOff::~EchoOff()
{
    if (m_active)
        tcsetattr(m_fd, TCSAFLUSH, &m_saved);
}
