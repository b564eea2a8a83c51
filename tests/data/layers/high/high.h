#pragma once
#include "low/low.h"
#include "high/high_too.h"
