#pragma once
// Appending styled chat text to the chat pane: the text format, emoticon pictures held by the
// document as image resources, detected links, and the paragraph indent.

#include "room_settings.h"

#include <QString>
#include <QUrl>
#include <vector>

class QTextEdit;
class QImage;

namespace roombeam {

struct Emoticon {
    int bitmap;
    const char* text;
};
// The 50 emoticon texts in matching order. The tongue and wink rows hold the codes people type
// (":p", ";-)", ";)"), not the stray forms ":p:", ");-)" and ");)".
const std::vector<Emoticon>& EmoticonTable();
// The picture of an emoticon bitmap id (a small drawn face).
QImage EmoticonPicture(int bitmap);

// One piece of an appended text: plain text, a link (its text and the address it opens), or the
// picture of an emoticon bitmap.
struct ChatPiece {
    QString text;
    int bitmap = 0;
    QString link;
};
// Cuts text into the pieces the chat shows. Links are found first and stay whole. With
// emoticons, the text outside links is cut the way the chat always has: passes through the table
// in order, each entry cutting the rest of the text at its first hit outside a link, until a pass
// finds nothing.
std::vector<ChatPiece> SplitChatText(const QString& text, bool emoticons);

// Appends text at the end of the chat pane in format (null: the pane's own format), every
// paragraph it touches indented when asked; a line break starts a new paragraph. The view moves
// down by the lines the text added, and a view that showed the end keeps showing it.
void InsertChatText(QTextEdit* chat, const QString& text, const RoomTextFormat* format, bool indent,
                    bool emoticons);

// Only web, ftp and mail links in the chat open.
bool IsOpenableLink(const QUrl& url);

} // namespace roombeam
