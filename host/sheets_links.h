#pragma once
// What the plug-in host lends the quote sheets: alerts broadcast to the alert handlers, the
// enabled column plug-ins, the host object and the registry's help addresses.

#include "sheets/sheets_install.h"

SheetsHostLinks PluginHostSheetsLinks();
