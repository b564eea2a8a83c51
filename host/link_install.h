#pragma once

// Registers the link tile window (document and view in the shell's frame).
void InstallLinkWindows();
