#pragma once
// Reaches up through its own folder's parent.
#include "../high/high.h"
