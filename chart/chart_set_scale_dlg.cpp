#include "chart/chart_set_scale_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include "util/message_boxes.h"
#include "chart/chart_side_dialogs.h"

CSetScaleDlg::CSetScaleDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("457"));
    setWindowTitle(QStringLiteral("Set Scale"));
    auto* form = new QFormLayout(this);
    m_maxEdit = new QLineEdit(this);
    m_maxEdit->setObjectName(QStringLiteral("1077"));
    m_minEdit = new QLineEdit(this);
    m_minEdit->setObjectName(QStringLiteral("1078"));
    form->addRow(QStringLiteral("Max:"), m_maxEdit);
    form->addRow(QStringLiteral("Min:"), m_minEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CSetScaleDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

int CSetScaleDlg::exec()
{
    m_maxEdit->setText(QString::number(m_max, 'g', 15));
    m_minEdit->setText(QString::number(m_min, 'g', 15));
    return QDialog::exec();
}

void CSetScaleDlg::accept()
{
    double values[2] = {};
    QLineEdit* edits[2] = {m_maxEdit, m_minEdit};
    for (int i = 0; i < 2; ++i) {
        bool ok = false;
        values[i] = edits[i]->text().trimmed().toDouble(&ok);
        if (!ok)
            values[i] = QLocale().toDouble(edits[i]->text().trimmed(), &ok);
        if (!ok) {
            ShowInfoMessage(this, QString::fromLatin1(kNotANumber));
            edits[i]->setFocus();
            edits[i]->selectAll();
            return;
        }
    }
    m_max = values[0];
    m_min = values[1];
    QDialog::accept();
}

void InstallDefaultSetScaleDialog()
{
    auto& run = GetChartSideDialogs().runSetScale;
    if (run)
        return;
    run = [](QWidget* parent, double* maximum, double* minimum) {
        CSetScaleDlg dlg(parent);
        dlg.m_max = *maximum;
        dlg.m_min = *minimum;
        if (dlg.exec() != QDialog::Accepted)
            return false;
        *maximum = dlg.m_max;
        *minimum = dlg.m_min;
        return true;
    };
}
