/*
 * Keeps the main-thread busy count that markers raise when made and lower when destroyed.
 */
#include "framework/busy_marker.h"

namespace {
int g_busyCount = 0;   // main thread only
}

int GetBusyCount() { return g_busyCount; }

CBusyMarker::CBusyMarker(bool holdOn) { g_busyCount += holdOn ? 2 : 1; }

CBusyMarker::~CBusyMarker() { --g_busyCount; }
