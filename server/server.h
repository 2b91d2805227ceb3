#pragma once
// "sandreavers serve": the game as its own server. Callers that a BBS hands
// over by RLogin (and, for the sysop's testing, plain telnet callers) each
// get a node: a child process of the ordinary door on their socket, all of
// them playing in one game directory.

// The program's name and the arguments from "serve" on; the exit status.
int ServeMain(const char* program, int argc, const char* const* argv);
