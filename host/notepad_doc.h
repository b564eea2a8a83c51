#pragma once
// CWordPadDoc: the document of a notepad window. It owns the note's rich text (a QTextDocument
// the view edits in place), the background colour and the two window flags, and reads and
// writes the "[Notepad]" record, a section of a workspace or a notepad file of its own. The
// text travels in the record as a counted run of RTF bytes (host/rtf_codec.h).

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/base_doc.h"
#include "util/text_record.h"

class QTextDocument;

// Update hints of the notepad (the answering side is CWordPadView).
namespace NotepadHint {
inline constexpr qint64 GetLayout = 1;     // CNotepadLayoutHint to fill with the frame's position
inline constexpr qint64 SetLayout = 2;     // CNotepadLayoutHint to apply when its rectangle is set
inline constexpr qint64 ShowCaption = 4;
inline constexpr qint64 HideCaption = 8;
inline constexpr qint64 SetText = 16;      // CNotepadTextHint: the whole text becomes this plain text
inline constexpr qint64 BackColor = 32;    // apply the document's background colour
} // namespace NotepadHint

inline constexpr uint32_t kNotepadNoColor = 0xFFFFFFFFu;

class CNotepadLayoutHint : public QObject {
    Q_OBJECT
public:
    WinRect rect;            // in the coordinates of the MDI area
    std::string placement;   // GetPlacementText form; may be empty
};

class CNotepadTextHint : public QObject {
    Q_OBJECT
public:
    QString text;
};

class CWordPadDoc : public CBaseDoc {
    Q_OBJECT
public:
    CWordPadDoc();
    ~CWordPadDoc() override;

    QTextDocument* TextDocument() const { return m_text; }

    bool OnNewDocument() override;
    void OnCloseDocument() override;
    void Serialize(QIODevice& file, bool storing) override;
    void ResetContent() override;

    // Replaces the whole note with a plain text ("Publish Workspace to Support..." writes its
    // message into a new note this way).
    void SetText(const QString& text);

    uint32_t BackgroundColor() const { return m_backColor; }
    void SetBackgroundColor(uint32_t colorRef);
    bool IsToolbarHidden() const { return m_hideToolbar; }
    void SetToolbarHidden(bool hidden) { m_hideToolbar = hidden; }

    // The layout read while no view existed yet, applied once the view shows.
    void ReplayPendingLayout();

signals:
    // The whole text was replaced (read, set or cleared): the views place their caret anew.
    void textReplaced();

public:
    // Whether the last write of the record failed (the note's text could not be written whole);
    // the file is then marked failed, never left holding an empty note.
    bool LastWriteFailed() const { return m_writeFailed; }
    // What the last read found wrong with the text, empty when nothing.
    QString LastReadProblem() const { return m_readProblem; }

private:
    void WriteNotepad(QIODevice& file);
    void ReadNotepad(QIODevice& file);
    void FailWrite(QIODevice& file, const QString& reason);
    void ResetFormats();

    QTextDocument* m_text;
    uint32_t m_backColor = kNotepadNoColor;
    bool m_hideToolbar = false;
    std::unique_ptr<CNotepadLayoutHint> m_pendingLayout;
    bool m_writeFailed = false;
    QString m_readProblem;
};
