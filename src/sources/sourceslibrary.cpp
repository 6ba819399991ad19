// Keeps the library valid while none of its parts is built in.
