#pragma once
// SIGHUP and SIGTERM (a BBS's way of saying the caller has gone) end the
// call like a lost carrier; SIGPIPE and SIGXFSZ (the file-size limit)
// never kill the door.
void InstallSignalHandlers();
bool HangupSignalled();
