/*
 * Runs a modal Properties dialog that holds only OK and Cancel, and returns whether the user
 * accepted. The layout and the buttons are children of the stack-owned dialog, so they are
 * destroyed when it returns.
 */
#include "boxvolume_props_dlg.h"

#include "boxvolume_wnd.h"
#include "plugin_module.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

bool RunBoxVolumeProperties(QWidget* parent, BoxVolumeSettings&)
{
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("3001"));
    dlg.setWindowTitle(QStringLiteral("Properties"));
    auto* layout = new QVBoxLayout(&dlg);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);
    return dlg.exec() == QDialog::Accepted;
}
