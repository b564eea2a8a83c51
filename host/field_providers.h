#pragma once
// Field-provider plug-ins: at start-up every enabled one creates its provider through DFPCreate;
// the host keeps it with its wrapper, and stops, unsubscribes and destroys it through the
// plug-in's own entries before its library may go (removal in the manager, or shut-down).

#include "plugin-sdk/include/tq_plugin_sdk.h"

#include <QList>
#include <QUuid>

void CreateFieldProviderPlugins();
void ReleaseFieldProviderPlugins();
class CColumnProvider;
// The providers alive now, in table order.
QList<CColumnProvider*> FieldProviderPlugins();
// A plug-in's subscription has new data.
void NotifyFieldProviderData(void* subscription, bool immediate);
