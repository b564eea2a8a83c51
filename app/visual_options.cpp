#include "app/visual_options.h"

#include "util/profile.h"

void CVisualOptions::Load(const QString& section)
{
    const CVisualOptions defaults;
    controlBarCaption = GetProfileInt(section, QStringLiteral("ControlBarCaption"), defaults.controlBarCaption);
    // A gradient belongs to a drawn caption: without captions the style has none, and Save
    // writes the style as it stands.
    gradientCaption = controlBarCaption != 0
                          ? GetProfileInt(section, QStringLiteral("GradientCaption"), defaults.gradientCaption)
                          : defaults.gradientCaption;
    tabFlatBorders = GetProfileInt(section, QStringLiteral("TabFlatBorders"), defaults.tabFlatBorders);
}

void CVisualOptions::Save(const QString& section) const
{
    WriteProfileInt(section, QStringLiteral("ControlBarCaption"), controlBarCaption);
    WriteProfileInt(section, QStringLiteral("GradientCaption"), gradientCaption);
    WriteProfileInt(section, QStringLiteral("TabFlatBorders"), tabFlatBorders);
}

CVisualOptions& VisualOptions()
{
    static CVisualOptions options;
    return options;
}
