#pragma once
// A name beside the file, and one down the order by its parent folder: both allowed.
#include "high_too.h"
#include "../low/low_ok.h"
