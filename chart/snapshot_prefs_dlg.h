#pragma once
// Snapshot Preferences: the quote sheet's preference layout over a chart's snapshot strip (its
// font, alert defaults, hilite time and seven colours).

#include "sheets/sheet_prefs_dlg.h"

class CSnapshotWnd;

class CSnapshotPrefsDlg final : public CDisplayPrefsDlg {
    Q_OBJECT
public:
    CSnapshotPrefsDlg(QWidget* parent, CSnapshotWnd& wnd);

    static DisplayPrefs FromSnapshot(const CSnapshotWnd& wnd);

private:
    void Store(const DisplayPrefs& values) override;

    CSnapshotWnd& m_wnd;
};
