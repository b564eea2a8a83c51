/*
 * Runs the point-and-figure properties dialog over a copy of the caller's settings and writes the
 * copy back only when the user confirms. Each widget is seeded from the copy. The colour combos
 * are handed pointers into the copy, while the text fields, method list, check boxes and sound row
 * are read back into it after OK. The OK button first runs the box size and reversal through
 * PnfSettingsProblem and keeps the dialog open while that reports a problem. So a value that
 * reaches the caller has passed the same test the window's Load applies to stored blocks.
 */
#include "xogrid_props_dlg.h"

#include "alert_sound.h"
#include "chart_kit.h"
#include "color_button.h"
#include "plugin_module.h"
#include "xogrid_wnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

using tqkit::ColorCombo;

bool RunXoGridProperties(QWidget* parent, XoGridSettings& s)
{
    // All editing goes into this copy, so Cancel or closing the dialog leaves the caller's
    // settings untouched.
    XoGridSettings copy = s;
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("13000"));
    dlg.setWindowTitle(QStringLiteral("PNF Properties"));
    auto* form = new QFormLayout(&dlg);
    // Shown with the digits that read back exactly: a forex box of 0.0005 is no "0.00", and
    // OK keeps 0.125 as it is.
    const auto exact = [](double v) { return QString::fromStdString(tqkit::ExactDecimalText(v, 2)); };
    auto* box = new QLineEdit(exact(copy.boxSize), &dlg);
    box->setObjectName(QStringLiteral("13000"));
    form->addRow(QStringLiteral("Box Size:"), box);
    auto* reversal = new QLineEdit(exact(copy.reversal), &dlg);
    reversal->setObjectName(QStringLiteral("13001"));
    form->addRow(QStringLiteral("Reversal Amount:"), reversal);
    auto* method = new QComboBox(&dlg);
    method->setObjectName(QStringLiteral("13002"));
    const char* const methods[] = {"Open", "High", "Low", "Close", "High/Low"};
    // Each item's data is its index, which matches the PnfMethod order from kPnfOpen = 0 to
    // kPnfHighLow = 4.
    for (int i = 0; i < 5; ++i)
        method->addItem(QString::fromLatin1(methods[i]), i);
    // A stored drawMethod outside 0..4 (say 7) is not found, so findData gives -1 and max selects
    // "Open".
    method->setCurrentIndex(std::max(0, method->findData(copy.drawMethod)));
    form->addRow(QStringLiteral("Method:"), method);
    // Each row is a label, a pointer into the copy, and the object name its combo gets.
    const struct { const char* text; std::uint32_t* value; int id; } colors[] = {
        {"Chart Color:", &copy.bg, 13008}, {"Text BG Color:", &copy.fg, 13009},
        {"Grid Color:", &copy.grid, 13010}, {"Rev/BO FG Color:", &copy.reversalColor, 13012},
        {"Last Price FG Color:", &copy.lastColor, 13013}, {"Gap Color:", &copy.gapColor, 13004}};
    for (const auto& c : colors)
        form->addRow(QString::fromLatin1(c.text), ColorCombo(&dlg, c.value, c.id));
    // Puts the X and O colour combos side by side on one form row.
    auto pair = [&](const char* text, std::uint32_t* x, int xId, std::uint32_t* o, int oId) {
        auto* row = new QHBoxLayout;
        row->addWidget(ColorCombo(&dlg, x, xId));
        row->addWidget(ColorCombo(&dlg, o, oId));
        form->addRow(QString::fromLatin1(text), row);
    };
    pair("Today's X:", &copy.todayX, 13006, &copy.todayO, 13015);
    pair("All other days X:", &copy.otherX, 13007, &copy.otherO, 13016);
    auto check = [&](const char* text, bool value, int id) { return tqkit::CheckRow(form, &dlg, text, value, id); };
    QCheckBox* grid = check("Show Grid", copy.priceGrid, 13011);
    QCheckBox* showLast = check("Show Last", copy.showLast, 13014);
    QCheckBox* gaps = check("Color code price gaps (eg: The opening gap)", copy.showGaps, 13003);
    QCheckBox* breakout = check("Show Breakout and Reversal points", copy.showBreakout, 13005);
    QCheckBox* doubleTop = check("Double Top", copy.alertDoubleTop, 13018);
    QCheckBox* doubleBottom = check("Double Bottom", copy.alertDoubleBottom, 13019);
    QCheckBox* tripleTop = check("Triple Top", copy.alertTripleTop, 13020);
    QCheckBox* tripleBottom = check("Triple Bottom", copy.alertTripleBottom, 13021);
    QCheckBox* after = check("Show PNF bars after completion (close of bar)", copy.showAfterCompletion, 19008);
    tqkit::RecentList recent(XoGridModule().Settings(), QStringLiteral("MRU"), 16);
    QComboBox* sound = tqkit::AddSoundRow(form, &dlg, recent, copy.alertWave, 13027);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    // The handler and the later reads parse the same trimmed text, so the stored numbers are the
    // ones that were checked. Text that is not a number reads as 0, which fails the box test.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, [&] {
        // The dialog stays open until both numbers are valid.
        const std::string problem =
            PnfSettingsProblem(box->text().trimmed().toDouble(), reversal->text().trimmed().toDouble());
        if (!problem.empty()) {
            QMessageBox::warning(&dlg, XoGridModule().ApplicationName(), QString::fromStdString(problem));
            return;
        }
        dlg.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Reparsed here because the fields are read only after exec returns.
    copy.boxSize = box->text().trimmed().toDouble();
    copy.reversal = reversal->text().trimmed().toDouble();
    // The item data from addItem, so this is the PnfMethod value, not the label.
    copy.drawMethod = method->currentData().toInt();
    copy.priceGrid = grid->isChecked();
    copy.showLast = showLast->isChecked();
    copy.showGaps = gaps->isChecked();
    copy.showBreakout = breakout->isChecked();
    copy.alertDoubleTop = doubleTop->isChecked();
    copy.alertDoubleBottom = doubleBottom->isChecked();
    copy.alertTripleTop = tripleTop->isChecked();
    copy.alertTripleBottom = tripleBottom->isChecked();
    copy.showAfterCompletion = after->isChecked();
    // The sound choice is only taken once the dialog was accepted.
    copy.alertWave = tqkit::KeepSoundChoice(sound, recent).toStdString();
    // One assignment, so the caller never sees a half-applied set of settings.
    s = copy;
    return true;
}
