#pragma once

// Registers the link tile and link space windows (document and view in the shell's frame).
void InstallLinkWindows();
