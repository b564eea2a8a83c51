#pragma once
// What the sheet tests read back from a document: its section as written, read into another
// document, and the symbols of a grid's rows.

#include <QBuffer>
#include <QByteArray>
#include <string>
#include <vector>

#include "sheets/grid/grid_model.h"
#include "sheets/sheet_doc.h"

inline QByteArray Store(CSgDoc& doc)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    doc.Serialize(buffer, true);
    return buffer.data();
}

inline void Load(CSgDoc& doc, const QByteArray& text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    doc.Serialize(buffer, false);
}

// The symbols of the rows that have one, top to bottom.
inline std::vector<std::string> Symbols(const CGridModel& g)
{
    std::vector<std::string> out;
    for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r)
        if (!g.GetRowSymbol(r).empty())
            out.push_back(g.GetRowSymbol(r));
    return out;
}

// What each row below the fixed rows is, with its text: "S:" a row that stands for its symbol,
// "H:" a heading (a text, or nothing, that stands for no symbol), "T:" a total row.
inline std::vector<std::string> RowKinds(const CGridModel& g)
{
    std::vector<std::string> out;
    for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r) {
        const CGridRow& row = *g.GetRowRecord(r);
        out.push_back(std::string(!row.IsOrdinary() ? "T:" : row.IsSymbolRow() ? "S:" : "H:") + g.GetRowSymbol(r));
    }
    return out;
}
