#pragma once

#include <QtGlobal>

#include <functional>

#include <sys/types.h>

// How many bytes a process read, as the kernel counts them for it (rchar of /proc/<pid>/io): every
// byte that a read call answered, from a file (whether from the disk, the cache or a hole of a sparse
// file), a pipe or a socket. Counts bytes, not time, so it holds on a busy machine.

// The bytes that the live process `pid` has read so far; -1 where it cannot be told.
qint64 bytesReadBy(pid_t pid);

// Runs `work` in a child process of its own (forked from this one, which must have no other threads
// at work) and answers the bytes it read there; -1 where it read more than `bound` (the child is then
// ended, whatever it was doing) or did not end normally.
qint64 bytesReadDoing(const std::function<void()>& work, qint64 bound);
