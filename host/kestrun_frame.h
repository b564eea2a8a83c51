#pragma once
// The explorer's frame: the folder tree on the left and the file list on the right of a splitter
// whose width is kept under "SharewellExplorer"/"SplitterCX".

#include "framework/base_frame.h"

#include <QSplitter>

class CExplorerDoc;
class CExplorerDirView;
class CExplorerFileView;

class CExplorerSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit CExplorerSplitter(CExplorerDoc* doc, QWidget* parent = nullptr);
    CExplorerDirView* DirView() const { return m_dir; }
    CExplorerFileView* FileView() const { return m_files; }
    void SaveWidth() const;
protected:
    void showEvent(QShowEvent* event) override;
private:
    CExplorerDirView* m_dir;
    CExplorerFileView* m_files;
    bool m_sized = false;
};

class CExplorerFrame : public CBaseFrame {
    Q_OBJECT
public:
    explicit CExplorerFrame(CBaseDoc* doc, QWidget* parent = nullptr);
    CExplorerSplitter* Splitter() const;
protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool UsesCaptionButtons() const override { return false; }
private:
    bool m_placed = false;
};
