/*
 * Installs no dialogs: the body is empty, so a call changes nothing.
 */
#include "formula/ui/formula_ui_install.h"

void InstallFormulaDialogs()
{
}
