#pragma once
// CStudySetSink: the notifier a study hands its record set. The feed may call it on its own
// threads; it only queues the notice to the GUI thread, where the study (if it still exists and
// still holds the record set the notice is about) passes it on to its chart view.

#include <memory>

#include "marketdata/feed_sets.h"
#include "studies/chart_study.h"

class CStudySetSink final : public CFeedSetSink {
public:
    CStudySetSink(std::weak_ptr<CChartStudy::Anchor> anchor, unsigned generation)
        : m_anchor(std::move(anchor)), m_generation(generation) {}
    long OnUpdate(CFeedSet* set, long a, long b, long c, long d) override;

private:
    const std::weak_ptr<CChartStudy::Anchor> m_anchor;
    const unsigned m_generation;
};
