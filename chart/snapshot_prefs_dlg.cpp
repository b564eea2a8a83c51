/*
 * Carries a snapshot strip's settings into the shared preferences record that the dialog edits,
 * and writes an accepted record back to the strip. FromSnapshot reads the font, both alert sides,
 * the hilite time and the strip's colours, and Store writes each of them back and marks the strip
 * modified. The colours go through one table of member pointers, so both directions pair the same
 * name with the same colour by index.
 */
#include "chart/snapshot_prefs_dlg.h"

#include <iterator>

#include "chart/snapshot_wnd.h"

namespace {

// The strip's colours in the order of the dialog's list.
constexpr std::uint32_t CSnapshotWnd::*kSnapshotColours[] = {
    &CSnapshotWnd::EmptyBG, &CSnapshotWnd::CellBG,   &CSnapshotWnd::CellFG,  &CSnapshotWnd::LabelBG,
    &CSnapshotWnd::LabelFG, &CSnapshotWnd::ChangeBG, &CSnapshotWnd::ChangeFG};
// A name list and a colour table of different lengths fail to compile, rather than pairing a name
// with the wrong colour.
static_assert(std::size(kSnapshotColours) == std::size(kSnapshotColourNames));

} // namespace

DisplayPrefs CSnapshotPrefsDlg::FromSnapshot(const CSnapshotWnd& wnd)
{
    DisplayPrefs v;
    v.font = wnd.GetLogFont();
    v.onTrue = {wnd.AlertTrueBG, wnd.AlertTrueFG, wnd.GetTrueAlertText(), wnd.GetTrueAlertWave(),
                wnd.DefaultNotifyTrueAlert};
    v.onFalse = {wnd.AlertFalseBG, wnd.AlertFalseFG, wnd.GetFalseAlertText(), wnd.GetFalseAlertWave(),
                 wnd.DefaultNotifyFalseAlert};
    v.hiliteTime = int(wnd.HiliteTime);
    for (size_t i = 0; i < std::size(kSnapshotColours); ++i)
        v.colours.push_back({QString::fromLatin1(kSnapshotColourNames[i]), wnd.*kSnapshotColours[i]});
    return v;
}

// The dialog opens on the strip's current values, and the strip is kept so that Store can write to
// it.
CSnapshotPrefsDlg::CSnapshotPrefsDlg(QWidget* parent, CSnapshotWnd& wnd)
    : CDisplayPrefsDlg(parent, QStringLiteral("Snapshot Preferences"), QStringLiteral("DlgSsProperties"), false,
                       FromSnapshot(wnd)),
      m_wnd(wnd)
{
}

void CSnapshotPrefsDlg::Store(const DisplayPrefs& v)
{
    m_wnd.DefaultNotifyTrueAlert = v.onTrue.notify;
    m_wnd.DefaultNotifyFalseAlert = v.onFalse.notify;
    m_wnd.DefaultTrueAlertWave = v.onTrue.wave;
    m_wnd.DefaultFalseAlertWave = v.onFalse.wave;
    // A negative time from the dialog becomes 0 before the unsigned conversion.
    m_wnd.HiliteTime = std::uint32_t(std::max(0, v.hiliteTime));
    // The loop stops at the shorter of the table and the record's list, so colours missing from
    // the record keep their values.
    for (size_t i = 0; i < std::size(kSnapshotColours) && i < v.colours.size(); ++i)
        m_wnd.*kSnapshotColours[i] = v.colours[i].colour;
    m_wnd.AlertTrueBG = v.onTrue.bg, m_wnd.AlertTrueFG = v.onTrue.fg;
    m_wnd.AlertFalseBG = v.onFalse.bg, m_wnd.AlertFalseFG = v.onFalse.fg;
    m_wnd.AlertTrueText = v.onTrue.text, m_wnd.AlertFalseText = v.onFalse.text;
    // The font is set only when it changed; the caller compares fonts itself to decide whether the
    // cells are measured again.
    if (!(v.font == m_wnd.GetLogFont()))
        m_wnd.SetFont(v.font);
    m_wnd.SetModified();
}
