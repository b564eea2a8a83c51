#pragma once
// The table of contents of a folder of workspaces ("Index.TOC"): an ordered list of workspace
// file names with a description each, local or in a folder of the publish/subscribe store. Link
// tiles and the Goto First/Previous/Next/Last commands move through it.
//
// File: "[IndexTOC]", "Version=1.0", then "Item=file,description" lines up to the first empty
// line. Names compare without regard to ASCII case. Only bare file names are taken from a file:
// an item naming another folder ("/", "\", or "." / ".." as the whole name) is skipped.

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

struct CIndexTocItem {
    QString file;
    QString description;
};

class CIndexToc {
public:
    // Fetches a remote file into a local path; true on success. Default: the remote store.
    using RemoteFetch = std::function<bool(const QString& folder, const QString& name, const QString& local)>;

    // Makes the table that of the folder of `path` (a workspace path, local or "Kestrun:");
    // nothing is read again while the folder stays the same (any case), unless its local table
    // file changed since it was read (written, replaced, made or removed).
    void Load(const QString& path);
    void ReadFile(const QString& path);          // appends; clears nothing
    bool WriteFile(const QString& path) const;   // false when the file cannot be written
    void Reset();
    void ClearFolder() { m_folder.clear(); }
    void RemoveAll() { m_items.clear(); }

    QString Folder() const { return m_folder; }
    void SetFolder(const QString& folder) { m_folder = folder; }
    const std::vector<CIndexTocItem>& Items() const { return m_items; }
    std::vector<CIndexTocItem>& Items() { return m_items; }
    void Append(const QString& file, const QString& description) { m_items.push_back({file, description}); }

    bool IsFirst(const QString& name) const;
    bool IsLast(const QString& name) const;
    bool HasItems(const QString& name = {}) const { return !m_items.empty(); }
    // False only at the table's ends (or with no table). An unlisted name answers true: its tiles
    // are drawn in their colour, though there is no item for them to go to (the link finds none).
    bool HasPrevious(const QString& name) const;
    bool HasNext(const QString& name) const;
    QString GetFirst() const;
    QString GetLast() const;
    QString GetPrevious(const QString& name) const;   // empty for an unlisted name
    QString GetNext(const QString& name) const;

    static void SetRemoteFetch(RemoteFetch fetch);

private:
    // What tells a local table file's changes: whether it exists, its size and its time.
    struct FileStamp {
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp StampOf(const QString& path);

    int Find(const QString& name) const;   // first match, -1 when unlisted
    QString m_folder;
    QString m_localFile;   // the local table file read for the folder; empty for the store's
    FileStamp m_localStamp;
    std::vector<CIndexTocItem> m_items;
};

// Whether two names of a table (its files, its folder) are the same: byte-wise over their UTF-8
// text, folding ASCII letters only.
bool SameIndexTocName(const QString& a, const QString& b);

// A file name a table can list: a bare name without a comma, since an item's line ends the
// file name at its first comma (a description may hold commas).
bool IsIndexTocFileName(const QString& name);

// True when the file's first line is exactly "[IndexTOC]".
bool IsIndexTocFile(const QString& path);

// The application's table of contents (the folder of the open workspace).
CIndexToc& AppIndexToc();
