/*
 * Turns study type numbers, and the type names read from chart files, into study objects. A single
 * switch decides which types have a kind of their own. StudyKindIsBuilt asks it by making and
 * discarding an object. CreateStudyOfType rejects numbers out of range and makes in-range numbers
 * with no kind into a CKeptStudy named by StudyTypeName. CreateStudyForBlock maps the name to a
 * number and keeps the block under the given name when that gives nothing.
 */
#include "studies/study_factory.h"

#include "studies/formula_studies.h"
#include "studies/indicator_studies.h"
#include "studies/kept_study.h"
#include "studies/plugin_study.h"
#include "studies/price_study.h"

namespace {
// Only the price study receives the document; every type not listed here yields null.
std::unique_ptr<CChartStudy> MakeBuiltKind(int type, const CChartDocSettings* doc)
{
    switch (type) {
    case kStudyPrice: return std::make_unique<CPriceStudy>(0, doc);
    case kStudyMov: return std::make_unique<CMovStudy>();
    case kStudyVolume: return std::make_unique<CVolumeStudy>();
    case kStudyOI: return std::make_unique<COIStudy>();
    case kStudyOBV: return std::make_unique<COBVStudy>();
    case kStudyMOM: return std::make_unique<CMOMStudy>();
    case kStudyROC: return std::make_unique<CROCStudy>();
    case kStudyBBand: return std::make_unique<CBBandStudy>();
    case kStudyDonchian: return std::make_unique<CDonchianStudy>();
    case kStudyEnvelope: return std::make_unique<CEnvelopeStudy>();
    case kStudyPivotPoints: return std::make_unique<CPivotPointsStudy>();
    case kStudyStoch: return std::make_unique<CStochStudy>();
    case kStudyChop: return std::make_unique<CChopStudy>();
    case kStudyRSI: return std::make_unique<CRSIStudy>();
    case kStudyADX: return std::make_unique<CADXStudy>();
    case kStudyMACD: return std::make_unique<CMACDStudy>();
    case kStudyATR: return std::make_unique<CATRStudy>();
    case kStudyAD: return std::make_unique<CADStudy>();
    case kStudyCCI: return std::make_unique<CCCIStudy>();
    case kStudyDMAChannel: return std::make_unique<CDMAChannelStudy>();
    case kStudyExpression: return std::make_unique<CExpressionStudy>();
    case kStudyFormula: return std::make_unique<CFormulaStudy>();
    case kStudyColor: return std::make_unique<CColorStudy>();
    // Bound to no library until its block names one.
    case kStudyPlugin: return std::make_unique<CPluginStudy>();
    default: return nullptr;
    }
}
} // namespace

bool StudyKindIsBuilt(int type)
{
    // Each query builds a full study object and drops it at once.
    return MakeBuiltKind(type, nullptr) != nullptr;
}

std::unique_ptr<CChartStudy> CreateStudyOfType(int type, const CChartDocSettings* doc)
{
    // An out-of-range number returns null before StudyTypeName is asked for a name.
    if (type < 0 || type >= kStudyTypeCount)
        return nullptr;
    if (auto built = MakeBuiltKind(type, doc))
        return built;
    return std::make_unique<CKeptStudy>(StudyTypeName(type));
}

std::unique_ptr<CChartStudy> CreateStudyForBlock(std::string_view typeName, const CChartDocSettings* doc)
{
    // When the name maps to no valid number, CreateStudyOfType returns null and the block is kept
    // under the text as read.
    if (auto made = CreateStudyOfType(StudyTypeFromName(typeName), doc))
        return made;
    // A name no kind has keeps its block verbatim under that name.
    return std::make_unique<CKeptStudy>(std::string(typeName));
}
