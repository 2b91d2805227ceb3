#pragma once
// A process of the server's own for one caller's connection (an SSH call's
// relay, a web call's, a page being sent): it keeps only the descriptors
// it is given, has its signals as a new program has them (SIGTERM ends
// it), and runs in a session of its own.
#include <sys/types.h>

#include <initializer_list>

// As fork(): 0 in the new process, which has closed every descriptor above
// 2 but `keep`; its id in the server; -1 (errno set) when none could be had.
pid_t ForkRelay(std::initializer_list<int> keep);
