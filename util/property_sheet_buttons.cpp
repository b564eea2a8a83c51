/*
 * Adds a standard OK, Cancel and Apply button box, owned by the sheet, to the end of its layout
 * and returns it. OK and Cancel close the sheet through its accept and reject.
 */
#include "util/property_sheet_buttons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

QDialogButtonBox* AddPropertySheetButtons(QDialog* sheet, QBoxLayout* layout, std::function<void()> apply)
{
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, sheet);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    QPushButton* applyButton = buttons->button(QDialogButtonBox::Apply);
    applyButton->setObjectName(QStringLiteral("12321"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    // The sheet is the connection's context, so Qt drops the callback when the sheet is destroyed.
    if (apply)
        QObject::connect(applyButton, &QPushButton::clicked, sheet, std::move(apply));
    else
        applyButton->setEnabled(false);
    layout->addWidget(buttons);
    return buttons;
}
