#pragma once

// Reads the web links library with the other library files at start-up and answers the shell's
// web-link commands (8780 to 8999) with their addresses.
void InstallWebLinks();
