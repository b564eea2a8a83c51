#pragma once
// Registers the web document, its view and its frame with the shell.
void InstallWebWindow();
