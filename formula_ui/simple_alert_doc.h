#pragma once
// CSimpleAlertDoc: a list of simple alerts (a quote field against a target, a condition formula,
// or the last close crossing a line drawn on a chart) and its "[SimpleAlert]" text block, the
// same in a workspace and in a "*.sa" file. Its one view, CSimpleAlertView, shows the alerts in
// a tree and evaluates them every second.
//
// The alert record is CAlertProfile (formula/alert_profile.h); the functions below give it the
// simple-alert behaviour: its condition, its text and whether a line alert applies at a time.

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base_doc.h"
#include "util/text_record.h"
#include "formula/alert_profile.h"

class CFeedTRecordSet;

// Update hints of the simple-alert document (CSimpleAlertView answers).
namespace SimpleAlertHint {
inline constexpr qint64 HideCaption = 1;
inline constexpr qint64 ShowCaption = 2;
inline constexpr qint64 SetState = 4;    // CSimpleAlertStateHint to apply
inline constexpr qint64 GetState = 8;    // CSimpleAlertStateHint to fill
inline constexpr qint64 FillTree = 16;
} // namespace SimpleAlertHint

// The window's state as the document stores it.
class CSimpleAlertStateHint : public QObject {
    Q_OBJECT
public:
    WinRect rect;                 // the frame in its parent's coordinates
    bool keepPosition = false;    // take only the rectangle's size
    std::string placement;
    bool hidden = false;
};

// Names of line kinds and line alert types in the file: "Line", "Ray", "Extended",
// "Retracement", "Regression", "Speed Resistance"; any other code is "NA", which (like any
// unknown name) reads back as 0. Names are matched exactly.
std::string LineTypeName(int code);
int LineTypeCode(std::string_view name);

// The condition text of an alert not on a line: the formula of a custom alert, otherwise
// "field >= target" (direction 1) or "field <= target".
std::string AlertConditionText(const CAlertProfile& alert);
// The text shown in the tree and sent with a fired alert.
std::string AlertText(const CAlertProfile& alert);
// (Re)builds what the timer evaluates: a watch set for an alert on a line, a bound condition
// formula otherwise (none when the formula has errors: the alert then never fires). Clears the
// triggered flag.
void BuildAlertCondition(CAlertProfile& alert);
// Readies an alert as a "[SimpleAlert]" block gave it, for every route that reads alerts back (a
// workspace, an alert file opened or loaded with Load Alerts): a pending alert gets its condition,
// a triggered one stays triggered, with nothing to evaluate until it is reset, so it never fires
// (nor sounds) a second time.
void ReadyAlertAsRead(CAlertProfile& alert);
// Whether a line alert applies at time t (its line alert type: between the points, a ray from
// the anchor, or the whole line); on a tick chart `within` is the tick's place among the ticks
// of its time.
bool IsInLineSpan(const CAlertProfile& alert, std::uint32_t t, int within = 0);
// Whether the alert's condition holds now: for a line alert the close of the last bar of its
// watch set against the line's price at that bar, otherwise the condition formula's value.
// False when there is nothing to evaluate yet.
bool AlertConditionHolds(CAlertProfile& alert);
// What the user must be told while making a line alert that, as the line is drawn, cannot fire:
// a line of a tick chart (ticks have no close), or a line that ends before the newest bar
// `newestBar` (its later point is past). Empty when the alert can fire.
std::string LineAlertNotice(const CAlertProfile& alert, std::uint32_t newestBar);
// The watch set of a line alert (null when none).
CFeedTRecordSet* AlertWatchSet(const CAlertProfile& alert);

class CSimpleAlertDoc : public CBaseDoc {
    Q_OBJECT
public:
    static constexpr const char* kSection = "SimpleAlert";

    CSimpleAlertDoc();
    ~CSimpleAlertDoc() override;

    bool OnNewDocument() override;
    void OnCloseDocument() override;
    void Serialize(QIODevice& file, bool storing) override;

    std::vector<std::unique_ptr<CAlertProfile>>& Alerts() { return m_alerts; }
    const std::vector<std::unique_ptr<CAlertProfile>>& Alerts() const { return m_alerts; }
    CAlertProfile* AddAlert(std::unique_ptr<CAlertProfile> alert);
    // Removes and destroys the alert (its parser and watch set go with it).
    void DeleteAlert(CAlertProfile* alert);
    int IndexOf(const CAlertProfile* alert) const;

    uint32_t DefaultFG() const { return m_defaultFG; }
    uint32_t DefaultBG() const { return m_defaultBG; }
    void SetDefaultColors(uint32_t fg, uint32_t bg)
    {
        m_defaultFG = fg;
        m_defaultBG = bg;
    }
    bool IsHidden() const { return m_hidden; }
    bool TitleRead() const { return m_titleRead; }

    // The window state read with the document or remembered for a new one, which the view
    // applies once it shows; null when none.
    std::unique_ptr<CSimpleAlertStateHint> TakePendingState() { return std::move(m_pendingState); }
    // The window state as the document's block stored it (rectangle, placement, hidden flag); null
    // for a document not read from a block.
    const CSimpleAlertStateHint* StateAsRead() const { return m_stateAsRead.get(); }

private:
    void WriteAlerts(QIODevice& file);
    void ReadAlerts(QIODevice& file);
    std::unique_ptr<CAlertProfile> ReadAlert(QIODevice& file);
    static QString NextTitle();

    std::vector<std::unique_ptr<CAlertProfile>> m_alerts;
    bool m_titleRead = false;
    uint32_t m_defaultFG = 0;
    uint32_t m_defaultBG = 0xFFFFFF;
    bool m_hidden = false;
    std::unique_ptr<CSimpleAlertStateHint> m_pendingState;
    std::unique_ptr<CSimpleAlertStateHint> m_stateAsRead;
};
