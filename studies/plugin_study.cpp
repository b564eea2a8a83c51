#include "studies/plugin_study.h"

#include <QBuffer>
#include <QIODevice>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include "util/text_record.h"
#include "studies/study_view_link.h"

namespace {

constexpr int kTextSize = 132;       // descriptions and titles
constexpr int kParameterSize = 1024; // the "PluginParms" text
constexpr int kHelpUrlSize = 512;
// The plug-in shows its own dialog: the chart lists the study among those it can edit.
constexpr int kPluginOwnDialog = -1;
constexpr int kPropertyLogScale = 4;
constexpr int kPropertyNeedsRedraw = 1;

// A text a plug-in writes into a zero-filled buffer of `size` bytes given as size - 1.
template <typename Call>
std::string ReadPluginText(int size, Call call)
{
    std::string buffer(size_t(size), '\0');
    call(buffer.data(), size - 1);
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

// The lines that end a plug-in study's block: the framing's closing line, the next study and
// the chart section's end; and the chart section's opening line, which would nest a section in
// it. A plug-in's own lines may look like anything else ("[/...]" included).
bool EndsPluginBlock(const std::string& line)
{
    return line == "<end>" || line == "<Study>" || IsSectionClose(line, "Chart") || IsSectionOpen(line, "Chart");
}

// A stream over bytes in memory: the plug-in's block is written into one and read from one.
class CMemoryStream {
public:
    explicit CMemoryStream(QByteArray data = {}) : m_data(std::move(data))
    {
        m_stream.structSize = sizeof m_stream;
        m_stream.context = this;
        m_stream.Seek = [](TqStream* self, int64_t offset, int32_t origin) -> int64_t {
            auto* m = static_cast<CMemoryStream*>(self->context);
            const int64_t base = origin == TQ_SEEK_CUR ? m->m_pos : origin == TQ_SEEK_END ? m->m_data.size() : 0;
            const int64_t to = base + offset;
            if (to < 0 || to > m->m_data.size())
                return -1;
            m->m_pos = to;
            return to;
        };
        m_stream.Read = [](TqStream* self, void* buffer, int32_t count) -> int32_t {
            auto* m = static_cast<CMemoryStream*>(self->context);
            if (!buffer || count <= 0)
                return 0;
            const int64_t n = std::min<int64_t>(count, m->m_data.size() - m->m_pos);
            std::memcpy(buffer, m->m_data.constData() + m->m_pos, size_t(n));
            m->m_pos += n;
            return int32_t(n);
        };
        m_stream.Write = [](TqStream* self, const void* buffer, int32_t count) -> int32_t {
            auto* m = static_cast<CMemoryStream*>(self->context);
            if (!buffer || count <= 0)
                return 0;
            m->m_data.replace(qsizetype(m->m_pos), std::min<qsizetype>(count, m->m_data.size() - m->m_pos),
                              static_cast<const char*>(buffer), count);
            m->m_pos += count;
            return count;
        };
    }
    CMemoryStream(const CMemoryStream&) = delete;
    CMemoryStream& operator=(const CMemoryStream&) = delete;
    TqStream* Get() { return &m_stream; }
    const QByteArray& Data() const { return m_data; }

private:
    TqStream m_stream{};
    QByteArray m_data;
    int64_t m_pos = 0;
};

} // namespace

bool StudyPluginExports::HasRequiredExports() const
{
    return CSPCreate && CSPDestroy && CSPGetDesc && CSPGetTitle && CSPProperties && CSPStudyProperties
        && CSPRefresh && CSPDraw && CSPSetRect && CSPRequestSymbol && CSPIsPriceStudy && CSPSetMinMax
        && CSPSave && CSPLoad && CSPScrollX && CSPCalcMinMax && CSPSetXAxisRange && CSPGetVerInfo
        && CSPSetProperty && CSPGetProperty && CSPUpdateCursor;
}

PluginStudyServices& GetPluginStudyServices()
{
    static PluginStudyServices services;
    return services;
}

CPluginStudy::CPluginStudy()
{
    m_studyType = kStudyPlugin;
    m_dialogTemplate = kPluginOwnDialog;
}

CPluginStudy::CPluginStudy(const QString& path) : CPluginStudy()
{
    Bind(path);
}

CPluginStudy::~CPluginStudy()
{
    if (m_library && m_instance)
        m_library->CSPDestroy(m_instance);
    m_instance = nullptr;
    m_library.reset();   // frees the library, after its instance
}

bool CPluginStudy::Bind(const QString& path)
{
    m_path = path;
    const auto& open = GetPluginStudyServices().openLibrary;
    std::unique_ptr<CStudyPluginLibrary> library = open ? open(path) : nullptr;
    // A library that did not load or lacks an entry the study calls is refused here, so no call
    // ever goes to a missing entry.
    if (!library || !library->HasRequiredExports())
        return false;
    m_library = std::move(library);
    m_pricePane = m_library->CSPIsPriceStudy() ? 1 : 0;
    m_description = QString::fromStdString(
        ReadPluginText(kTextSize, [&](char* b, int n) { m_library->CSPGetDesc(b, n); }));
    TqGuid guid{};
    int32_t version = 0;
    m_library->CSPGetVerInfo(&guid, &version);
    m_guid = QUuid(guid.data1, guid.data2, guid.data3, guid.data4[0], guid.data4[1], guid.data4[2],
                   guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    return true;
}

QWidget* CPluginStudy::ViewWidget() const
{
    return m_view ? qobject_cast<QWidget*>(m_view->ViewObject()) : nullptr;
}

QString CPluginStudy::GetHelpUrl() const
{
    if (!m_library)
        return {};
    if (QString url = m_library->RegistryHelpUrl(); !url.isEmpty())
        return url;
    if (!m_library->CSPGetHelpUrl)
        return {};
    return QString::fromStdString(ReadPluginText(
        kHelpUrlSize, [&](char* b, int n) { m_library->CSPGetHelpUrl(m_instance, b, n); }));
}

void CPluginStudy::ScrollX(int position)
{
    if (m_library)
        m_library->CSPScrollX(m_instance, position);
    CalcMinMax();
}

void CPluginStudy::SetLogScale(int flag)
{
    m_logScale = flag;
    if (Ready())
        m_library->CSPSetProperty(m_instance, kPropertyLogScale, flag);
}

int CPluginStudy::NeedsRecalc()
{
    return Ready() ? m_library->CSPGetProperty(m_instance, kPropertyNeedsRedraw) : 0;
}

void CPluginStudy::CopyCursorValues(const TqValueList* list)
{
    if (!list || !list->items)
        return;
    for (int i = 0; i < list->count; ++i) {
        const TqValueItem& item = list->items[i];
        m_cursorValues.push_back({item.color, item.value ? item.value : "", item.label ? item.label : ""});
    }
}

void CPluginStudy::BuildCursorValues(int cursorOffset, const CChartDocSettings*)
{
    m_cursorOffset = cursorOffset;
    m_cursorValues.clear();
    if (!m_showInCursorWindow || !m_library)
        return;
    const TqValueList* list = nullptr;
    m_library->CSPUpdateCursor(m_instance, &list, cursorOffset);
    CopyCursorValues(list);
}

void CPluginStudy::SetXAxisRange(const FeedTime* times, int count)
{
    // The plug-in keeps its own bars: it hears the visible range only.
    if (m_library)
        m_lastResult = m_library->CSPSetXAxisRange(m_instance, 0, std::max(0, count - 1));
    (void)times;
}

void CPluginStudy::SetView(CStudyViewLink* view)
{
    CChartStudy::SetView(view);
    if (!m_library)
        return;
    QWidget* widget = ViewWidget();
    if (!m_instance) {
        const auto& host = GetPluginStudyServices().hostObject;
        m_instance = m_library->CSPCreate(host ? host() : nullptr, widget);
    } else if (m_library->CSPSetWnd) {
        m_library->CSPSetWnd(m_instance, widget);
    }
    if (m_instance && !m_storedParameters.empty())
        m_library->CSPLoad(m_instance, m_storedParameters.c_str());
}

void CPluginStudy::SetRects(const WinRect& pane, const WinRect& leftAxis, const WinRect& rightAxis,
                            int barSpacing, int barWidth)
{
    m_paneRect = pane;
    if (!m_library)
        return;
    // A plug-in places its newest bar from its pane's right edge: the right margin is kept by
    // giving it a pane that ends that many bar slots earlier.
    const int margin = RightMarginOf(m_rightMargin, BarSlotsOf(pane.right - pane.left, barSpacing));
    const TqRect p{pane.left, pane.top, pane.right - margin * barSpacing, pane.bottom};
    const TqRect l{leftAxis.left, leftAxis.top, leftAxis.right, leftAxis.bottom};
    const TqRect r{rightAxis.left, rightAxis.top, rightAxis.right, rightAxis.bottom};
    m_lastResult = m_library->CSPSetRect(m_instance, &p, &l, &r, barSpacing, barWidth);
}

int CPluginStudy::EditProperties(QWidget* parent)
{
    if (!m_library || !m_library->CSPStudyProperties(m_instance, parent))
        return 2;
    Refresh();
    return 1;
}

std::string CPluginStudy::GetTitle() const
{
    if (!m_library)
        return m_description.isEmpty() ? std::string("Plugin") : m_description.toStdString();
    return ReadPluginText(kTextSize, [&](char* b, int n) { m_library->CSPGetTitle(m_instance, b, n); });
}

void CPluginStudy::Draw(QPainter& painter, const CChartDocSettings*, const int*)
{
    ClearLists();
    if (!m_library)
        return;
    // The plug-in maps its "maximum" to the pane's top row and its "minimum" to the bottom row:
    // it gets the values the chart shows there, so an inverted scale (kept swapped in the drawing
    // range) is inverted for the plug-in too and its lines meet the chart's prices.
    double bottom = 0.0, top = 0.0;
    GetDrawRange(&bottom, &top);
    m_library->CSPSetMinMax(m_instance, bottom, top);
    const TqValueList* labels = nullptr;
    const TqValueList* cursor = nullptr;
    painter.save();
    m_library->CSPDraw(m_instance, &painter, m_labelRow, &labels, &cursor, m_cursorOffset);
    painter.restore();
    if (labels && labels->items)
        for (int i = 0; i < labels->count; ++i) {
            const TqValueItem& item = labels->items[i];
            m_valueLabels.push_back({item.color, item.value ? item.value : "", item.level, item.y});
        }
    if (m_showInCursorWindow)
        CopyCursorValues(cursor);
}

int CPluginStudy::CalcMinMax()
{
    if (!m_library)
        return 0;
    const double oldMin = m_dataMin, oldMax = m_dataMax;
    m_library->CSPCalcMinMax(m_instance, &m_dataMin, &m_dataMax);
    return oldMin != m_dataMin || oldMax != m_dataMax ? 1 : 0;
}

void CPluginStudy::SetSymbolInterval(const std::string& symbol, const std::string& interval, int allSessions)
{
    m_dataMax = m_dataMin = 0.0;
    m_symbol = symbol;
    m_interval = interval;
    m_allSessions = allSessions;
    if (m_library)
        m_library->CSPRequestSymbol(m_instance, symbol.c_str(), interval.c_str(), allSessions);
}

void CPluginStudy::Refresh()
{
    m_dataMax = m_dataMin = 0.0;
    if (m_library)
        m_lastResult = m_library->CSPRefresh(m_instance);
}

int CPluginStudy::WriteBlock(QIODevice& file)
{
    WriteBarBasics(file);
    WriteYesNoLine(file, "PriceChart", m_pricePane != 0);
    WriteRecordLine(file, "PluginGUID=%s\n", m_guid.toString(QUuid::WithoutBraces).toUpper());
    std::string parameters;
    if (m_library)
        parameters = ReadPluginText(kParameterSize, [&](char* b, int n) { m_library->CSPSave(m_instance, b, n); });
    else
        parameters = m_storedParameters;
    // The text is one line of the file: its CR and LF go.
    WriteRecordLine(file, "PluginParms=%s\n", parameters);
    if (!m_library || !m_library->HasBlockExports())
        return 1;
    CMemoryStream own;
    m_library->CSPSaveEx(m_instance, own.Get());
    // The plug-in's lines as written, less any that would end the study's block when read.
    for (const QByteArray& raw : own.Data().split('\n')) {
        const std::string line = SanitizeRecordText(std::string_view(raw.constData(), size_t(raw.size())));
        if (line.empty() || EndsPluginBlock(line))
            continue;
        WriteRecordLine(file, "%s\n", line);
    }
    return 1;
}

int CPluginStudy::ReadBlock(QIODevice& file, double fileVersion)
{
    // The whole block first, up to the line that ends it, which stays for the chart reader:
    // what follows is read from this copy, so nothing here can read past the block.
    QByteArray block;
    std::string line;
    for (;;) {
        const qint64 before = file.pos();
        if (!TryReadRecordLine(file, line))
            break;
        if (EndsPluginBlock(line)) {
            UnreadRecordLine(file, before, line);
            break;
        }
        block.append(line.data(), qsizetype(line.size())).append('\n');
    }
    QBuffer in(&block);
    in.open(QIODevice::ReadOnly);

    // Basics are keyed from 1.07 on; a keyed part is taken as one whatever the version (an older
    // block passed through this build keeps its positional own lines after keyed basics).
    const bool keyed = fileVersion >= 1.07 - 1e-9 || block.startsWith("<BarBasics>\n");
    ReadBarBasics(in, keyed ? std::max(fileVersion, 1.07) : fileVersion);
    // The own lines are taken by position; their keys are not compared.
    m_pricePane = ReadYesNoLine(in) ? 1 : 0;
    m_guid = QUuid::fromString(QString::fromStdString(TextAfterEquals(ReadRecordLine(in))));
    m_storedParameters = TextAfterEquals(ReadRecordLine(in));

    const auto& find = GetPluginStudyServices().findPathByGuid;
    const QString path = find && !m_guid.isNull() ? find(m_guid) : QString();
    if (path.isEmpty() || !Bind(path))
        return 0;
    if (m_library->HasBlockExports()) {
        if (!m_instance) {
            const auto& host = GetPluginStudyServices().hostObject;
            m_instance = m_library->CSPCreate(host ? host() : nullptr, nullptr);
        }
        CMemoryStream own(block.mid(qsizetype(in.pos())));
        if (m_instance)
            m_library->CSPLoadEx(m_instance, own.Get());
    }
    return 1;
}
