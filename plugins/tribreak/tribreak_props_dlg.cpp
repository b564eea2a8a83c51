#include "tribreak_props_dlg.h"

#include "alert_sound.h"
#include "chart_kit.h"
#include "color_button.h"
#include "plugin_module.h"
#include "tribreak_wnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

using tqkit::ColorCombo;

bool RunTriBreakProperties(QWidget* parent, TriBreakSettings& s)
{
    TriBreakSettings copy = s;
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("13000"));
    dlg.setWindowTitle(QStringLiteral("3Point Break Properties"));
    auto* form = new QFormLayout(&dlg);
    const struct { const char* text; std::uint32_t* value; int id; } colors[] = {
        {"Chart Color:", &copy.bg, 13008}, {"Text Color:", &copy.fg, 13009}, {"Grid Color:", &copy.grid, 13010}};
    for (const auto& c : colors)
        form->addRow(QString::fromLatin1(c.text), ColorCombo(&dlg, c.value, c.id));
    // Today's lines and the other days' lines: the same two labels under the group's title.
    const struct { const char* title; std::uint32_t* up; int upId; std::uint32_t* down; int downId; } days[] = {
        {"Todays Bars", &copy.todayUp, 13012, &copy.todayDown, 13013},
        {"All other days", &copy.otherUp, 13014, &copy.otherDown, 13015}};
    for (const auto& d : days) {
        auto* group = new QGroupBox(QString::fromLatin1(d.title), &dlg);
        auto* rows = new QFormLayout(group);
        rows->addRow(QStringLiteral("Up Bar:"), ColorCombo(group, d.up, d.upId));
        rows->addRow(QStringLiteral("Down Bar:"), ColorCombo(group, d.down, d.downId));
        form->addRow(group);
    }
    // Each marking colour with its "Show" switch beside it.
    const auto shownColor = [&](const char* text, std::uint32_t* value, int id, bool shown, int showId) {
        auto* row = new QHBoxLayout;
        row->addWidget(ColorCombo(&dlg, value, id), 1);
        auto* show = new QCheckBox(QStringLiteral("Show"), &dlg);
        show->setObjectName(QString::number(showId));
        show->setChecked(shown);
        row->addWidget(show);
        form->addRow(QString::fromLatin1(text), row);
        return show;
    };
    QCheckBox* showBO = shownColor("Reversal/Breakout Color", &copy.bo, 13016, copy.showBO, 19000);
    QCheckBox* showLast = shownColor("Last Price Color", &copy.last, 13017, copy.showLast, 19001);
    auto check = [&](const char* text, bool value, int id) { return tqkit::CheckRow(form, &dlg, text, value, id); };
    QCheckBox* alert = check("Alert on Reversals", copy.alert, 19002);
    QCheckBox* grid = check("Show Grid", copy.priceGrid, 13011);
    QCheckBox* after = check("Show 3PB bars after completion (close of bar)", copy.showAfterCompletion, 19008);
    auto* method = new QComboBox(&dlg);
    method->setObjectName(QStringLiteral("19009"));
    method->addItem(QStringLiteral("Continuous Method"), 1);
    method->addItem(QStringLiteral("Carry Over (Yesterdays close)"), 2);
    method->addItem(QStringLiteral("Fresh Start (Todays Open)"), 4);
    method->setCurrentIndex(std::max(0, method->findData(copy.pbMethod)));
    form->addRow(QStringLiteral("Method:"), method);
    // The sound choices: the module's recent list, the current sound added when missing.
    tqkit::RecentList recent(TriBreakModule().Settings(), QStringLiteral("MRU"), 16);
    QComboBox* sound = tqkit::AddSoundRow(form, &dlg, recent, copy.alertWave, 19003);
    tqkit::FontSampleRow(form, &dlg, copy.font, QStringLiteral("Font..."), 19010, 19011);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(box, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(box);
    tqkit::CentreDialogOver(&dlg, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    copy.pbMethod = method->currentData().toInt();
    copy.priceGrid = grid->isChecked();
    copy.showLast = showLast->isChecked();
    copy.showBO = showBO->isChecked();
    copy.alert = alert->isChecked();
    copy.showAfterCompletion = after->isChecked();
    copy.alertWave = tqkit::KeepSoundChoice(sound, recent).toStdString();
    s = copy;
    return true;
}
