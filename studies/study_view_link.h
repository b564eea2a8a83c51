#pragma once
// The chart view as a study sees it: where record-set changes go, and the object whose thread
// (the GUI thread) they are delivered on.

class CChartStudy;
class CFeedTRecordSet;
class QObject;

class CStudyViewLink {
public:
    virtual ~CStudyViewLink() = default;
    // Called on the GUI thread: a record set of the study changed (the set's notice code and its
    // two values).
    virtual void OnSeriesChanged(CChartStudy* study, CFeedTRecordSet* set, long code, long a, long b) = 0;
    // Repaints the whole view later, without erasing.
    virtual void InvalidateView() = 0;
    // The object that lives on the GUI thread; notifications are queued to it.
    virtual QObject* ViewObject() = 0;
};
