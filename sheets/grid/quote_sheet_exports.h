#pragma once
// The export set of a quote-sheet column plug-in, bound by name. The grid's own loader and the
// plug-in host's wrapper both hold it, so the names, the slots and the rule of what makes a
// complete set live in one place.

#include <type_traits>

#include "tq_plugin_sdk.h"

struct QuoteSheetExports {
    QSPGetFlagsFn QSPGetFlags = nullptr;
    QSPGetDescFn QSPGetDesc = nullptr;
    QSPPropertiesFn QSPProperties = nullptr;
    QSPColumnGetTextAlignmentFn QSPColumnGetTextAlignment = nullptr;
    QSPColumnGetHeadingFn QSPColumnGetHeading = nullptr;
    QSPColumnIsOwnerDrawFn QSPColumnIsOwnerDraw = nullptr;
    QSPColumnCreateFn QSPColumnCreate = nullptr;
    QSPColumnDestroyFn QSPColumnDestroy = nullptr;
    QSPColumnPropertiesFn QSPColumnProperties = nullptr;
    QSPCellCreateFn QSPCellCreate = nullptr;
    QSPCellGetTextFn QSPCellGetText = nullptr;
    QSPCellDestroyFn QSPCellDestroy = nullptr;
    QSPCellDrawFn QSPCellDraw = nullptr;
    QSPColumnSaveFn QSPColumnSave = nullptr;
    QSPColumnLoadFn QSPColumnLoad = nullptr;
    QSPCellIsDirtyFn QSPCellIsDirty = nullptr;
    QSPGetVerInfoFn QSPGetVerInfo = nullptr;
    QSPCellSortValueFn QSPCellSortValue = nullptr;
    QSPGetHelpUrlFn QSPGetHelpUrl = nullptr;

    // Every export except QSPGetFlags and QSPGetHelpUrl.
    bool IsComplete() const
    {
        return QSPGetDesc && QSPProperties && QSPColumnGetTextAlignment && QSPColumnGetHeading &&
               QSPColumnIsOwnerDraw && QSPColumnCreate && QSPColumnDestroy &&
               QSPColumnProperties && QSPCellCreate && QSPCellGetText && QSPCellDestroy &&
               QSPCellDraw && QSPColumnSave && QSPColumnLoad && QSPCellIsDirty &&
               QSPGetVerInfo && QSPCellSortValue;
    }

    // Fills every slot from resolve(name), which answers the export's address or null.
    template <typename Resolve>
    void BindExports(Resolve resolve)
    {
        auto bind = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(resolve(name));
        };
        bind(QSPGetFlags, "QSPGetFlags");
        bind(QSPGetDesc, "QSPGetDesc");
        bind(QSPProperties, "QSPProperties");
        bind(QSPColumnGetTextAlignment, "QSPColumnGetTextAlignment");
        bind(QSPColumnGetHeading, "QSPColumnGetHeading");
        bind(QSPColumnIsOwnerDraw, "QSPColumnIsOwnerDraw");
        bind(QSPColumnCreate, "QSPColumnCreate");
        bind(QSPColumnDestroy, "QSPColumnDestroy");
        bind(QSPColumnProperties, "QSPColumnProperties");
        bind(QSPCellCreate, "QSPCellCreate");
        bind(QSPCellGetText, "QSPCellGetText");
        bind(QSPCellDestroy, "QSPCellDestroy");
        bind(QSPCellDraw, "QSPCellDraw");
        bind(QSPColumnSave, "QSPColumnSave");
        bind(QSPColumnLoad, "QSPColumnLoad");
        bind(QSPCellIsDirty, "QSPCellIsDirty");
        bind(QSPGetVerInfo, "QSPGetVerInfo");
        bind(QSPCellSortValue, "QSPCellSortValue");
        bind(QSPGetHelpUrl, "QSPGetHelpUrl");
    }
};
