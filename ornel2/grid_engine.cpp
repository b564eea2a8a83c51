#include "ornel2/grid_engine.h"

#include <strings.h>

namespace ornel2 {

namespace {

enum GridEvent { kGridError = 1, kGridHeader, kGridProgress, kGridStatus };
enum GridError { kBadRow = 181, kBadCol = 182, kNegativeRows = 183, kNegativeCols = 184, kEmptyGrid = 185 };
constexpr const char* kQuotedColumnName = "Column names may not contain quotes.";

const char* const kDocType = "DOCTYPE cnxdata SYSTEM 'cnxdata_09.dtd'";

bool sameName(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// In an attribute value a double quote would end the value early; names never hold one
// (ColName and the reader refuse it), so the escape only keeps the document whole if one slips in.
std::string escapeMarkup(const std::string& s, bool inAttribute = false)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            if (inAttribute) {
                out += "&quot;";
                break;
            }
            [[fallthrough]];
        default: out += c;
        }
    }
    return out;
}

} // namespace

GridEngine::GridEngine() : HttpEngine(true), m_tokenizer(this) {}

GridEngine::~GridEngine()
{
    shutdown();
}

void GridEngine::reset()
{
    HttpEngine::reset();
    m_rows = m_cols = m_row = m_col = 0;
    m_cells.clear();
    m_dataTag = 0;
    m_http.allowCookies = false;
    m_props.useCache = false;
}

int GridEngine::resize(int rows, int cols)
{
    if (rows > kMaxCount || cols > kMaxCount
        || static_cast<long>(rows + 1) * cols > kMaxCells) {
        setError("The grid would exceed " + std::to_string(kMaxCount) + " rows or columns or "
                 + std::to_string(kMaxCells) + " cells.");
        return kOutOfMemory;
    }
    if (cols == 0) {
        m_cells.clear();
    } else {
        try {
            // Rows and columns grow in place, so a document that adds one at a time stays linear.
            m_cells.resize(static_cast<std::size_t>(rows) + 1);
            for (auto& row : m_cells)
                row.resize(static_cast<std::size_t>(cols));
        } catch (const std::bad_alloc&) {
            return kOutOfMemory;
        }
    }
    m_rows = rows;
    m_cols = cols;
    if (m_row >= std::max(m_rows, 1))
        m_row = 0;
    if (m_col >= std::max(m_cols, 1))
        m_col = 0;
    return 0;
}

intptr_t GridEngine::getProperty(int number, int index, int* length)
{
    switch (number) {
    case kAction: return 0;
    case kCol: return m_col;
    case kColCount: return m_cols;
    case kColName:
        m_scratch = m_cols > 0 ? cell(0, m_col) : std::string();
        return textResult(m_scratch);
    case kDataTag: return m_dataTag;
    case kFormVarCount: return getProp(HttpProp::FormVarCount, index, length);
    case kFormVarNames: return getProp(HttpProp::FormVarNames, index, length);
    case kFormVarValues: return getProp(HttpProp::FormVarValues, index, length);
    case kOtherHeaders: return getProp(HttpProp::OtherHeaders, index, length);
    case kPassword: return getProp(HttpProp::Password, index, length);
    case kPostData: return getProp(HttpProp::PostData, index, length);
    case kProxyBypass: return getProp(HttpProp::ProxyBypass, index, length);
    case kProxyPassword: return getProp(HttpProp::ProxyPassword, index, length);
    case kProxyServer: return getProp(HttpProp::ProxyServer, index, length);
    case kProxyUser: return getProp(HttpProp::ProxyUser, index, length);
    case kRow: return m_row;
    case kRowCount: return m_rows;
    case kSecurityFlags: return getProp(HttpProp::SecurityFlags, index, length);
    case kSlotValue:
        m_scratch = (m_cols > 0 && m_rows > 0) ? cell(m_row + 1, m_col) : std::string();
        return textResult(m_scratch);
    case kSynchronousEvents: return getProp(HttpProp::SynchronousEvents, index, length);
    case kTimeout: return getProp(HttpProp::Timeout, index, length);
    case kURL: return getProp(HttpProp::URL, index, length);
    case kUser: return getProp(HttpProp::User, index, length);
    case kWinInetVersion: return getProp(HttpProp::WinInetVersion, index, length);
    default: return 0;
    }
}

int GridEngine::setProperty(int number, int index, const char* value, int length)
{
    const int n = intArg(value);
    switch (number) {
    case kAction: return runAction(n);
    case kCol:
        if (n < 0 || (m_cols == 0 ? n != 0 : n >= m_cols)) {
            setError("Invalid column index.");
            return kBadCol;
        }
        m_col = n;
        return 0;
    case kRow:
        if (n < 0 || (m_rows == 0 ? n != 0 : n >= m_rows)) {
            setError("Invalid row index.");
            return kBadRow;
        }
        m_row = n;
        return 0;
    case kColCount:
        if (n < 0) {
            setError("Column count can't be negative");
            return kNegativeCols;
        }
        return resize(m_rows, n);
    case kRowCount:
        if (n < 0) {
            setError("Row count can't be negative");
            return kNegativeRows;
        }
        return resize(n, m_cols);
    case kColName: {
        const std::string name = textArg(value);
        if (name.find('"') != std::string::npos) {
            setError(kQuotedColumnName);
            return kNegativeCols;
        }
        if (m_cols > 0)
            cell(0, m_col) = name;
        return 0;
    }
    case kDataTag: m_dataTag = n; return 0;
    case kSlotValue:
        if (m_cols > 0 && m_rows > 0)
            cell(m_row + 1, m_col) = textArg(value);
        return 0;
    case kFormVarCount: return setProp(HttpProp::FormVarCount, index, value, length);
    case kFormVarNames: return setProp(HttpProp::FormVarNames, index, value, length);
    case kFormVarValues: return setProp(HttpProp::FormVarValues, index, value, length);
    case kOtherHeaders: return setProp(HttpProp::OtherHeaders, index, value, length);
    case kPassword: return setProp(HttpProp::Password, index, value, length);
    case kPostData: return setProp(HttpProp::PostData, index, value, length);
    case kProxyBypass: return setProp(HttpProp::ProxyBypass, index, value, length);
    case kProxyPassword: return setProp(HttpProp::ProxyPassword, index, value, length);
    case kProxyServer: return setProp(HttpProp::ProxyServer, index, value, length);
    case kProxyUser: return setProp(HttpProp::ProxyUser, index, value, length);
    case kSecurityFlags: return setProp(HttpProp::SecurityFlags, index, value, length);
    case kSynchronousEvents: return setProp(HttpProp::SynchronousEvents, index, value, length);
    case kTimeout: return setProp(HttpProp::Timeout, index, value, length);
    case kURL: return setProp(HttpProp::URL, index, value, length);
    case kUser: return setProp(HttpProp::User, index, value, length);
    default: return -1;
    }
}

std::vector<std::string> GridEngine::documentPieces() const
{
    std::vector<std::string> pieces;
    pieces.emplace_back("<?XML VERSION='1.0'?>\n<!DOCTYPE cnxdata SYSTEM 'cnxdata_09.dtd'>\n"
                        "<cnxdata version='0.9'>\n");
    auto at = [&](int r, int c) -> const std::string& { return m_cells[r][c]; };
    for (int r = 1; r <= m_rows; ++r) {
        std::string rec = "\t<rec>\n";
        for (int c = 0; c < m_cols; ++c)
            rec += "\t\t<slot name=\"" + escapeMarkup(at(0, c), true) + "\">" + escapeMarkup(at(r, c))
                + "</slot>\n";
        rec += "\t</rec>\n";
        pieces.push_back(std::move(rec));
    }
    pieces.emplace_back("</cnxdata>\n");
    return pieces;
}

void GridEngine::progress(int percent, std::string data)
{
    raise(kEvProgress, {EventArg::integer(percent), EventArg::block(std::move(data))});
}

// The table belongs to the caller's thread: a fetch empties it here, and a write takes the
// document as the table stands now, so cells edited while it runs go to the next write.
void GridEngine::beginAction(int action)
{
    HttpEngine::beginAction(action);
    m_runPieces.clear();
    if (action == 1)
        resize(0, 0);
    else if (action == 2 && m_cols > 0)
        m_runPieces = documentPieces();
}

int GridEngine::performAction(int action)
{
    clearError();
    switch (action) {
    case 0:
        resize(0, 0);
        return HttpEngine::performAction(0);
    case 1: {
        m_parseError.clear();
        m_parseCode = kOutOfMemory;
        const int result = request("GET", false, false);
        if (result == 0 && !m_parseError.empty()) {
            setError(m_parseError);
            return m_parseCode;
        }
        return result;
    }
    case 2: {
        if (m_runPieces.empty()) {
            setError("Cannot serve empty grid.");
            return kEmptyGrid;
        }
        std::vector<std::string> pieces = std::move(m_runPieces);
        m_runPieces.clear();
        progress(0, {});
        const int records = static_cast<int>(pieces.size()) - 2;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            int percent = 1;
            if (i + 1 == pieces.size())
                percent = 99;
            else if (i > 0)
                percent = std::clamp(static_cast<int>(i * 100 / records), 1, 99);
            progress(percent, std::move(pieces[i]));
            if (interrupted())
                return kInterrupted;
        }
        progress(100, {});
        return 0;
    }
    default:
        return 0;
    }
}

int GridEngine::eventId(int kind) const
{
    switch (kind) {
    case kEvError: return kGridError;
    case kEvHeader: return kGridHeader;
    case kEvProgress: return kGridProgress;
    case kEvStatus: return kGridStatus;
    default: return 0;
    }
}

void GridEngine::onEvent(int kind, EventArgs& args)
{
    switch (kind) {
    case kEvStartTransfer:
        m_tokenizer.reset();
        m_isDocument = false;
        m_inSlot = false;
        m_received = 0;
        progress(0, {});
        return;
    case kEvTransfer: {
        const std::string& chunk = args[1].bytes;
        // A handler that refused has said why; the tokenizer only knows that it refused.
        if (m_parseError.empty() && !m_tokenizer.feed(chunk.data(), chunk.size()) && m_parseError.empty())
            m_parseError = m_tokenizer.failure();
        const long total = static_cast<long>(args[0].number);
        const long length = contentLength();
        int percent = length > 0 ? static_cast<int>(static_cast<long long>(total) * 100 / length) : 0;
        if (percent >= 100)
            percent = 99;
        progress(percent, chunk);
        return;
    }
    case kEvEndTransfer:
        m_tokenizer.finish();
        progress(100, {});
        return;
    default:
        KitEngine::onEvent(kind, args);
    }
}

bool GridEngine::OnDeclaration(const std::string& text)
{
    if (strcasecmp(text.c_str(), kDocType) == 0)
        m_isDocument = true;
    return true;
}

bool GridEngine::OnEntity(const std::string& name, std::string& text)
{
    if (name == "amp")
        text = "&";
    else if (name == "lt")
        text = "<";
    else if (name == "gt")
        text = ">";
    return true;
}

bool GridEngine::OnText(const std::string& text)
{
    if (m_isDocument && m_inSlot) {
        if (m_slotText.size() + text.size() > XmlTokenizer::kMaxValue) {
            m_parseError = "A cell of the document is too long.";
            return false;
        }
        m_slotText += text;
    }
    return true;
}

bool GridEngine::OnStartElement(const std::string& name, const XmlAttributes& attrs)
{
    if (!m_isDocument)
        return true;
    if (sameName(name, "rec")) {
        if (const int rc = resize(m_rows + 1, m_cols); rc != 0) {
            m_parseError = error().value_or("Out of memory.");
            return false;
        }
        m_row = m_rows - 1;
        m_col = 0;
        return true;
    }
    if (sameName(name, "slot")) {
        const std::string column = attrs.empty() ? std::string() : attrs.front().second;
        // A name the table could not be given through ColName, nor write back whole.
        if (column.find('"') != std::string::npos) {
            m_parseError = kQuotedColumnName;
            m_parseCode = kNegativeCols;
            return false;
        }
        int found = -1;
        for (int c = 0; c < m_cols; ++c) {
            if (strcasecmp(cell(0, c).c_str(), column.c_str()) == 0) {
                found = c;
                break;
            }
        }
        if (found < 0) {
            if (const int rc = resize(m_rows, m_cols + 1); rc != 0) {
                m_parseError = error().value_or("Out of memory.");
                return false;
            }
            found = m_cols - 1;
            cell(0, found) = column;
        }
        m_col = found;
        m_inSlot = true;
        m_slotText.clear();
    }
    return true;
}

bool GridEngine::OnEmptyElement(const std::string& name, const XmlAttributes& attrs)
{
    return OnStartElement(name, attrs) && OnEndElement(name);
}

bool GridEngine::OnEndElement(const std::string& name)
{
    if (m_isDocument && m_inSlot && sameName(name, "slot")) {
        if (m_rows > 0 && m_row < m_rows)
            cell(m_row + 1, m_col) = std::move(m_slotText);
        m_slotText.clear();
        m_inSlot = false;
    }
    return true;
}

} // namespace ornel2
