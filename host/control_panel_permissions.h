#pragma once
// The record lives with the shell's utilities, which read it at start-up.
#include "util/control_panel_permissions.h"
