#pragma once
// Carries an SSH call's channel to and from its node, in a process of its
// own: the server's loop never waits on a caller's encryption or window,
// and the node plays on a plain socket as on any other call. The relay
// ends with the call: when the node closes its end (the exit status and
// the channel's close go to the caller) or when the caller goes (the node
// sees its line hang up).
#include <libssh/libssh.h>
#include <sys/types.h>

#include "base/unique_fd.h"

// Starts the relay for the session's channel; the node's end of the line,
// or an empty one (errno set) when no process could be had. The parent
// keeps its copy of the session only to free it.
UniqueFd StartSshRelay(ssh_session session, ssh_channel channel);
