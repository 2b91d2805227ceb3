#pragma once
// The sysop's command interpreter on the local terminal.
class Shell {
 public:
  virtual ~Shell() = default;
  // Runs the interpreter until the sysop leaves it.
  virtual void Run() = 0;
};
