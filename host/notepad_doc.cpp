#include "host/notepad_doc.h"

#include "framework/workspace_file.h"

#include <QFont>
#include <QSaveFile>
#include <QTextDocument>
#include <cstdlib>

#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/record_section.h"
#include "host/rtf_codec.h"

namespace {
constexpr const char* kSection = "Notepad";
constexpr const char* kNotSupported = "Not a supported file";
constexpr const char* kProfileSection = "Notepad";
constexpr const char* kDefaultRectEntry = "DefaultRect";
// The default character format of a new note: 10 pt Times New Roman.
constexpr const char* kDefaultFace = "Times New Roman";
constexpr double kDefaultPoints = 10.0;

// How many bytes stand between the file's position and the closing line that ends the file (the
// section's own, as the workspace reader hands it over); -1 when the file does not end so.
qint64 TextBeforeClosingLine(QIODevice& file)
{
    constexpr qint64 kMostLooked = qint64(64) << 20;
    const qint64 left = file.bytesAvailable();
    if (file.isSequential() || left > kMostLooked)
        return -1;
    QByteArray rest = file.peek(left);
    if (rest.endsWith('\n'))
        rest.chop(1);
    if (rest.endsWith('\r'))
        rest.chop(1);
    const QByteArray closing = "[/" + QByteArray(kSection) + "]";
    return rest.endsWith(closing) ? rest.size() - closing.size() : -1;
}
} // namespace

CWordPadDoc::CWordPadDoc() : m_text(new QTextDocument(this))
{
    ResetFormats();
    // Every edit makes the note (and so the workspace) modified.
    connect(m_text, &QTextDocument::contentsChanged, this, [this] { SetModifiedFlag(true); });
}

CWordPadDoc::~CWordPadDoc() = default;

void CWordPadDoc::ResetFormats()
{
    QFont font(QString::fromLatin1(kDefaultFace));
    font.setPointSizeF(kDefaultPoints);
    m_text->setDefaultFont(font);
}

void CWordPadDoc::ResetContent()
{
    const bool modified = IsModified();
    m_text->clear();
    ResetFormats();
    m_text->clearUndoRedoStacks();
    m_text->setModified(false);
    SetModifiedFlag(modified);
    CBaseDoc::ResetContent();
    emit textReplaced();
}

bool CWordPadDoc::OnNewDocument()
{
    if (!CBaseDoc::OnNewDocument())
        return false;
    const WinRect rect = GetProfileRect(QString::fromLatin1(kProfileSection), QString::fromLatin1(kDefaultRectEntry));
    if (!rect.isEmpty()) {
        m_pendingLayout = std::make_unique<CNotepadLayoutHint>();
        m_pendingLayout->rect = rect;
    }
    SetModifiedFlag(false);
    return true;
}

void CWordPadDoc::OnCloseDocument()
{
    if (IsClosing())
        return;
    CNotepadLayoutHint layout;
    UpdateAllViews(nullptr, NotepadHint::GetLayout, &layout);
    if (!layout.rect.isEmpty())
        WriteProfileRect(QString::fromLatin1(kProfileSection), QString::fromLatin1(kDefaultRectEntry), layout.rect);
    CBaseDoc::OnCloseDocument();
}

void CWordPadDoc::SetText(const QString& text)
{
    m_text->setPlainText(text);
    CNotepadTextHint hint;
    hint.text = text;
    UpdateAllViews(nullptr, NotepadHint::SetText, &hint);
    emit textReplaced();
}

void CWordPadDoc::SetBackgroundColor(uint32_t colorRef)
{
    m_backColor = colorRef;
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, NotepadHint::BackColor);
}

void CWordPadDoc::ReplayPendingLayout()
{
    const bool modified = IsModified();
    if (auto layout = std::move(m_pendingLayout))
        UpdateAllViews(nullptr, NotepadHint::SetLayout, layout.get());
    // Restoring the stored position is no change of the user's.
    SetModifiedFlag(modified);
}

void CWordPadDoc::Serialize(QIODevice& file, bool storing)
{
    if (storing)
        WriteNotepad(file);
    else
        ReadNotepad(file);
}

void CWordPadDoc::FailWrite(QIODevice& file, const QString& reason)
{
    m_writeFailed = true;
    // A workspace is written to a temporary file that replaces the old one only when complete:
    // cancelling it keeps the last good workspace instead of one with this note emptied.
    if (auto* save = qobject_cast<QSaveFile*>(&file))
        save->cancelWriting();
    ShowMessageBox(nullptr, QStringLiteral("The note \"%1\" could not be written: %2").arg(GetTitle(), reason),
                   QMessageBox::Warning, QMessageBox::Ok);
}

void CWordPadDoc::WriteNotepad(QIODevice& file)
{
    m_writeFailed = false;
    CNotepadLayoutHint layout;
    UpdateAllViews(nullptr, NotepadHint::GetLayout, &layout);

    WriteSectionOpen(file, kSection);
    WriteFileVersionLine(file, "1.05");
    WriteRecordLine(file, "Title=%s\n", GetTitle());
    WriteYesNoLine(file, "HideTitle", IsTitleHidden());
    WriteYesNoLine(file, "HideToolbar", m_hideToolbar);
    WriteRecordLine(file, "BG=%lu\n", (unsigned long)m_backColor);
    WriteRectLine(file, "WpRect", layout.rect);
    WriteRecordLine(file, "WndPlacement=%s\n", layout.placement);
    const QByteArray payload = WriteRichText(*m_text);
    // The rich text runs into the closing line: it is framed by its length alone.
    WriteIntLine(file, PayloadLengthKey(kSection), payload.size());
    if (file.write(payload) != payload.size()) {
        FailWrite(file, file.errorString().isEmpty() ? QStringLiteral("the file could not be written")
                                                     : file.errorString());
        return;
    }
    WriteSectionClose(file, kSection);
}

void CWordPadDoc::ReadNotepad(QIODevice& file)
{
    m_readProblem.clear();
    std::string line;
    TryReadRecordLine(file, line);
    if (line != "[Notepad]") {
        ShowInfoMessage(nullptr, QString::fromLatin1(kNotSupported));
        return;
    }
    ResetContent();
    SetLoadingWorkspaceItem(QStringLiteral("Loading Notepad"));
    auto layout = std::make_unique<CNotepadLayoutHint>();
    ReadSectionLines(file, kSection, [&](const std::string& l) {
        const std::string key = UpperKeyOfLine(l);
        const std::string value = TextAfterEquals(l);
        if (key == "TITLE") {
            SetTitle(QString::fromStdString(value));
            if (!value.empty())
                SetLoadingWorkspaceItem(QStringLiteral("Loading ") + QString::fromStdString(value));
        } else if (key == "HIDETITLE") {
            SetTitleHidden(IsYesText(value));
        } else if (key == "HIDETOOLBAR") {
            m_hideToolbar = IsYesText(value);
        } else if (key == "BG") {
            // Kept in 32 bits, so the unset colour 4294967295 reads back as unset.
            m_backColor = uint32_t(std::strtoull(value.c_str(), nullptr, 10));
        } else if (key == "WPRECT") {
            layout->rect = ParseRectLine(l);
        } else if (key == "WNDPLACEMENT") {
            layout->placement = value;
        } else if (key == RecordUpper(PayloadLengthKey(kSection))) {
            long long n = std::strtoll(value.c_str(), nullptr, 10);
            // The stated length is checked against what the file still holds: a damaged or cut
            // file must neither make us take a huge buffer nor swallow more than is there.
            const qint64 left = file.bytesAvailable();
            // The section ends in its closing line, right after the text: a length that does
            // not end there is damage, and the text is what stands before that line.
            const qint64 text = TextBeforeClosingLine(file);
            if (n < 0) {
                m_readProblem = QStringLiteral("The note's text length is invalid; its text was skipped.");
                n = 0;
            } else if (text >= 0 && n != text) {
                NoteSectionDamage(file);
                m_readProblem = QStringLiteral("The note's text length does not match its text; all of its text "
                                               "was read.");
                n = text;
            } else if (n > left) {
                m_readProblem = QStringLiteral("The note's text is cut short; only its first part could be read.");
                n = left;
            }
            if (n > 0) {
                const QByteArray payload = file.read(n);
                const RichTextReadResult r = ReadRichText(payload, *m_text);
                if (!r.complete && m_readProblem.isEmpty())
                    m_readProblem = r.problem;
            }
        }
    });
    m_text->clearUndoRedoStacks();
    emit textReplaced();
    if (!Frames().isEmpty()) {
        UpdateAllViews(nullptr, NotepadHint::SetLayout, layout.get());
    } else if (!layout->rect.isEmpty()) {
        m_pendingLayout = std::move(layout);
    }
    if (IsTitleHidden())
        UpdateAllViews(nullptr, NotepadHint::HideCaption);
    if (m_backColor != kNotepadNoColor)
        UpdateAllViews(nullptr, NotepadHint::BackColor);
    SetModifiedFlag(false);
    if (!m_readProblem.isEmpty())
        ShowInfoMessage(nullptr, QStringLiteral("%1: %2").arg(GetTitle(), m_readProblem));
}
