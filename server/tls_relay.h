#pragma once
// A browser's connection to a web listener that speaks TLS: a process of
// its own does the handshake and carries the plain bytes to and from a
// line, which the server's loop then reads as it reads a plain web
// connection. The loop never waits on a handshake.
#include <sys/types.h>

#include <chrono>
#include <string>

#include "base/unique_fd.h"

class TlsCertificate;

// The handshake's time, and how long a browser may take nothing that is
// sent to it before it is taken for gone.
struct TlsRelayTimes {
  std::chrono::seconds handshake{30}, stall{60};
};

struct TlsRelay {
  pid_t pid = -1;
  UniqueFd line;  // the plain bytes; the end of the file once the connection has gone
  // The reason the connection went without a request, for the log: written
  // before the line closes, so it is there to read once the line has ended.
  UniqueFd report;
};

// Carries `socket` over TLS with `certificate`; no pid (errno set) when no
// process could be had. The process ends when either side has gone: the
// line's close closes the TLS (close_notify), the browser's ends the line.
// A plain HTTP request is answered in plain HTTP that the port speaks
// HTTPS.
TlsRelay StartTlsRelay(int socket, TlsCertificate& certificate, TlsRelayTimes times = {});

// Reads what a relay reported (without waiting); empty when it said nothing.
std::string ReadTlsReport(int report);
