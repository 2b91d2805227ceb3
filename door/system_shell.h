#pragma once
#include "door/shell.h"

// The sysop's own command interpreter ($SHELL, else /bin/sh), run on the
// local terminal until the sysop leaves it.
class SystemShell : public Shell {
 public:
  void Run() override;
};
