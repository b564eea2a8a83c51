#pragma once
// Reaches up through the include path in angle brackets.
#include <high/high.h>
