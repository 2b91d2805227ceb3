#pragma once
// The door's message and settings tables as this game fills them.
#include "door/door_config.h"
#include "term/colours.h"

DoorMessages BuildDoorMessages(const Colours& colours, const DoorSession& session);
DoorSettings BuildDoorSettings();
