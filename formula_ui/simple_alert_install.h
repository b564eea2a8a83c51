#pragma once
// The simple-alert window type and the application's "Add Alert..." requests, which reach the
// first open simple-alert window (one is opened when there is none).
void InstallSimpleAlerts();
