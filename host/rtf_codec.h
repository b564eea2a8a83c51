#pragma once
// The notepad's payload: rich text (RTF) of the subset its format bar produces — font faces,
// sizes, text colours, bold, italic, underline, paragraphs, alignment and bulleted paragraphs.
// Qt reads and writes no RTF, so the note's text goes through these two functions. The reader
// takes what rich-edit controls commonly write as well: unknown destinations are skipped,
// unknown control words ignored, and a cut-off or unbalanced text yields what it holds.

#include <QByteArray>
#include <QString>

class QTextDocument;

// The document as one RTF group: a font table, a colour table and one "\par" between paragraphs.
// Text outside 7-bit ASCII goes as "\uN?" so no code page is needed to read it back.
QByteArray WriteRichText(const QTextDocument& doc);

struct RichTextReadResult {
    bool complete = true;   // false when the text ended early or was not RTF
    QString problem;        // why, for the user
};

// Replaces the document's content with the text read. Input that is not RTF at all is taken as
// plain text (so a note is never lost to a format mix-up); a truncated RTF text yields what it
// holds up to the cut.
RichTextReadResult ReadRichText(const QByteArray& rtf, QTextDocument& doc);
