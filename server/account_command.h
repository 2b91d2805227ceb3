#pragma once
// "sandreavers account": the sysop's hand on the direct callers' accounts.
//   account --data-dir DIR list          every account, and whether it has a password
//   account --data-dir DIR remove NAME   the account goes (its warrior stays)
//   account --data-dir DIR reset NAME    its next call chooses a new password
// The arguments after "account" (argv[0] is "account"); the exit status.
int RunAccountCommand(int argc, const char* const* argv);
