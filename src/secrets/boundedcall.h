#pragma once

#include <functional>

struct _GCancellable;

// Blocking library work with a bound on how long the calling thread waits.
class BoundedCall {
public:
    using Work = std::function<void(_GCancellable *cancellable)>;

    // Runs work on a thread of its own and waits at most timeoutMs for it;
    // true when it finished in that time. Otherwise its cancellable is
    // cancelled and the caller goes on at once, while the thread ends by
    // itself whenever the work returns (a call may ignore cancellation). So
    // work must own or share everything it touches, and leave its results in
    // shared state that the caller reads only after a true answer.
    static bool run(int timeoutMs, Work work);
};
