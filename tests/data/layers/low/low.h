#pragma once
// Reaches up: the check names this file and this include.
#include "high/high.h"
#include <vector>
