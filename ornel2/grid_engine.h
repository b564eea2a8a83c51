// The virtual grid: a table of text cells with named columns, filled from a grid exchange
// document fetched over HTTP or HTTPS while it arrives, and written out as one.
#pragma once

#include "ornel2/http_engine.h"
#include "ornel2/xml_tokenizer.h"

namespace ornel2 {

class GridEngine final : public HttpEngine, private XmlHandler {
public:
    enum Property {
        kAction = 1, kCol, kColCount, kColName, kDataTag, kFormVarCount, kFormVarNames,
        kFormVarValues, kOtherHeaders, kPassword, kPostData, kProxyBypass, kProxyPassword,
        kProxyServer, kProxyUser, kRow, kRowCount, kSecurityFlags, kSlotValue,
        kSynchronousEvents, kTimeout, kURL, kUser, kWinInetVersion,
    };
    // Bounds of the table: counts stay in 16 bits and the table within a sane size.
    static constexpr int kMaxCount = 32767;
    static constexpr long kMaxCells = 4L * 1024 * 1024;

    GridEngine();
    ~GridEngine() override;
    void reset();
    intptr_t getProperty(int number, int index, int* length) override;
    int setProperty(int number, int index, const char* value, int length) override;

    // The document the grid writes, in the pieces that action 2 raises.
    std::vector<std::string> documentPieces() const;

protected:
    void beginAction(int action) override;
    int performAction(int action) override;
    int eventId(int kind) const override;
    void onEvent(int kind, EventArgs& args) override;

private:
    int resize(int rows, int cols);
    std::string& cell(int row, int col) { return m_cells[row][col]; }
    void progress(int percent, std::string data);

    bool OnEntity(const std::string& name, std::string& text) override;
    bool OnText(const std::string& text) override;
    bool OnStartElement(const std::string& name, const XmlAttributes& attrs) override;
    bool OnEmptyElement(const std::string& name, const XmlAttributes& attrs) override;
    bool OnEndElement(const std::string& name) override;
    bool OnDeclaration(const std::string& text) override;

    int m_rows = 0, m_cols = 0, m_row = 0, m_col = 0;
    // rows + 1 rows of cols cells, row 0 the column names; empty while there are no columns.
    std::vector<std::vector<std::string>> m_cells;
    int m_dataTag = 0;
    std::vector<std::string> m_runPieces;   // the document a running write sends
    std::string m_scratch;

    XmlTokenizer m_tokenizer;
    bool m_isDocument = false;
    bool m_inSlot = false;
    std::string m_slotText;
    std::string m_parseError;
    int m_parseCode = 0;   // the error code that goes with m_parseError
    long m_received = 0;
};

} // namespace ornel2
