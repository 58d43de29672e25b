#pragma once
// The host's desk for the rules a window runs: its connection, database type and user.

#include "common/Desk.h"

TDesk HostDesk();
