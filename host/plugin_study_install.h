#pragma once
// Lets chart studies bind chart-study plug-ins: libraries are opened through the registry's
// wrappers and found by GUID in its table, and every instance gets the host object.
void InstallPluginStudies();
