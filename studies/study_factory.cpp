#include "studies/study_factory.h"

#include "studies/kept_study.h"
#include "studies/price_study.h"

bool StudyKindIsBuilt(int type)
{
    return type == kStudyPrice;
}

std::unique_ptr<CChartStudy> CreateStudyOfType(int type, const CChartDocSettings* doc)
{
    if (type < 0 || type >= kStudyTypeCount)
        return nullptr;
    if (type == kStudyPrice)
        return std::make_unique<CPriceStudy>(0, doc);
    return std::make_unique<CKeptStudy>(StudyTypeName(type));
}

std::unique_ptr<CChartStudy> CreateStudyForBlock(std::string_view typeName, const CChartDocSettings* doc)
{
    const int type = StudyTypeFromName(typeName);
    if (StudyKindIsBuilt(type))
        return CreateStudyOfType(type, doc);
    return std::make_unique<CKeptStudy>(std::string(typeName));
}
