#pragma once
// The main window's background picture: chosen from the brand settings by the feed's kind,
// drawn centred or tiled over the workspace colour, cached while the area stays the same, with
// the publishing-size marker when the preferences ask for it.

#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;

// The picture of a file; null for an empty name or an unreadable file.
QPixmap LoadPictureFile(const QString& path);

class CPictureBackground {
public:
    // Picks the picture by the feed's kind (the caller passes the program feed's kind, and
    // haveFeed false while no feed exists).
    explicit CPictureBackground(int feedKind, bool haveFeed = true);

    bool HasPicture() const { return !m_picture.isNull(); }
    const QString& PicturePath() const { return m_path; }
    void Paint(QPainter& painter, const QRect& rect);

    // The brand file name for a feed kind (exposed for tests and the status windows).
    static QString PictureFileFor(int feedKind, bool haveFeed);

private:
    void Render(const QRect& rect);

    QString m_path;
    QPixmap m_picture;
    QPixmap m_cache;
    QRect m_cachedRect;
};
