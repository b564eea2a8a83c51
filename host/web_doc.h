#pragma once
// CWebDoc: a web window's document — a browser (starting at the brand's home page), a help
// window (starting at the brand's help page) or a symbol-sensitive window whose address is built
// from a template holding "[s1]" (the symbol's first character) and "[s]" (the whole symbol)
// and follows the linked symbol. Its settings travel as a "[WebBrowser]" section of a workspace.

#include <QSize>
#include <QString>
#include <memory>
#include <string_view>

#include "host/link_doc.h"

namespace WebHint {
inline constexpr qint64 Navigate = 16;        // go to the document's address
inline constexpr qint64 ShowLinkState = 32;   // show the link groups in the symbol bars
} // namespace WebHint

// The least frame a web window opens at: its toolbar and some of the page show.
inline constexpr QSize kLeastWebWindow{320, 200};

class CWebDoc : public CBaseDoc {
    Q_OBJECT
public:
    enum Mode { Browser = 0, Help = 1, SymbolSensitive = 2 };
    // Text sizes in the order stored files number them.
    enum FontType { Large = 0, Largest = 1, Medium = 2, Small = 3, Smallest = 4 };

    CWebDoc();
    ~CWebDoc() override;

    static const char* ModeName(int mode);                 // "Browser" for unknown numbers
    static int ModeFromName(std::string_view name);        // exact; Browser when unknown
    static const char* FontTypeName(int fontType);         // "Medium" for unknown numbers
    static int FontTypeFromName(std::string_view name);    // exact; Medium when unknown
    static int ZoomLevelOf(int fontType);                  // Smallest 0 ... Largest 4
    static double ZoomFactorOf(int fontType);              // the engine's scale of a text size

    // The address a template gives for a symbol: the symbol loses any exchange prefix (text up
    // to the first ':' or '\'), then every "[s1]" becomes its first character and every "[s]"
    // the whole of it, both percent-encoded so that a symbol can never change the address's
    // structure. Empty when the symbol has nothing after its prefix.
    static QString ExpandAddressTemplate(const QString& addressTemplate, const QString& symbol);
    // Web pages, local pages and about: pages open, typed or read from shared workspaces alike.
    static bool IsOpenableAddress(const QString& address);
    // Why an address is not opened, in words for the user; empty when it is opened (or empty).
    static QString RefusalOf(const QString& address);

    bool OnNewDocument() override;
    void OnCloseDocument() override;
    void Serialize(QIODevice& file, bool storing) override;
    void OnLinkChange(const QString& symbol, const QString& interval, int allSessions, int symbolGroup,
                      int intervalGroup, int force) override;
    void OnBaseSettingsChanged() override;

    // --- what the view reports and asks ---
    void SetFontType(int fontType);            // remembered as the default, marks modified
    void ToggleLocked();
    // A page finished loading at `address` (browser and help windows follow it).
    void OnDocumentComplete(const QString& address);
    // The user chose or typed an address: it is shown, and in a browser or help window it
    // becomes the home address unless locked (a symbol-sensitive window keeps its template).
    void OnAddressEntered(const QString& address);
    // Dropped text: the symbol up to its first ',' (symbol-sensitive windows only).
    void ApplyDroppedText(const QString& text);
    void ReplayPendingLayout();

    int m_mode = Browser;
    int m_fontType = Medium;
    bool m_toolbarHidden = false;
    bool m_locked = false;
    QString m_symbol;
    QString m_url;      // the page shown
    QString m_rawUrl;   // the home page, or the address template of a symbol-sensitive window

private:
    void WriteWeb(QIODevice& file);
    void ReadWeb(QIODevice& file);
    std::unique_ptr<CFrameLayoutHint> m_pendingLayout;
};
