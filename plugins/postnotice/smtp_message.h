#pragma once
// The mail that the SMTP client sends: addresses, body parts (plain text or MIME with
// attachments) and the message with its header. Texts are bytes in the part's charset; the
// plug-in's own mails are UTF-8, as every text of the program is.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

// RFC 2045 base64 without line breaks.
class CBase64Coder {
public:
    static std::string Encode(const void* bytes, size_t length);
    static std::string Encode(const std::string& bytes) { return Encode(bytes.data(), bytes.size()); }
    // Characters 7 to 13 and space are skipped; decoding stops at the first "=" or foreign byte.
    static std::string Decode(const std::string& text);
};

struct CSMTPAddress {
    std::string m_sFriendlyName;
    std::string m_sEmailAddress;
};

// "Name <addr>" or a bare address, trimmed.
CSMTPAddress ParseAddress(const std::string& text);
std::string FormatAddress(const CSMTPAddress& address, bool encode, const std::string& charset);

// Header words: CR and LF are dropped (a value can never start a header line of its own); text
// with bytes of 0x80 or above, and ASCII text too long for one header line, becomes RFC 2047
// "q" encoded words, each at most 75 characters, never cut inside a UTF-8 character, separated
// by folding white space.
std::string EncodeHeaderText(const std::string& text, const std::string& charset);
// Quoted-printable with lines of at most 76 characters; CR LF pairs are the hard line breaks.
std::string QuotedPrintableEncode(const std::string& text);
// Line ends become CR LF.
std::string NormaliseLineEnds(const std::string& text);
// Every line that starts with "." gets one more, the first line included: the SMTP server takes
// one away again. Done once, on the whole of the data.
std::string StuffDots(const std::string& data);
// Lines longer than SMTP allows (998 octets with a stuffed dot) are broken after their last
// blank within the limit, else at the limit (never inside a UTF-8 character when utf8).
std::string FoldLongLines(const std::string& text, bool utf8);
// "+hhmm" / "-hhmm" for an offset east of UTC in minutes.
std::string FormatZoneOffset(int minutesEast);
// "%a, %d %b %Y %H:%M:%S +hhmm" in local time with English names.
std::string FormatMailDate(std::time_t when);

class CSMTPBodyPart {
public:
    CSMTPBodyPart();
    CSMTPBodyPart(const CSMTPBodyPart& other);
    CSMTPBodyPart& operator=(const CSMTPBodyPart& other);
    ~CSMTPBodyPart();

    void SetText(const std::string& text);
    const std::string& GetText() const { return m_sText; }
    int AddChildPart(const CSMTPBodyPart& part);
    CSMTPBodyPart* FindChildPart(const std::string& contentType);
    int GetNumberOfChildBodyParts() const { return int(m_children.size()); }
    const CSMTPBodyPart* GetChild(int index) const { return m_children[size_t(index)].get(); }

    bool GetPartHeader(std::string& out) const;
    bool GetPartBody(std::string& out) const;
    bool GetPartFooter(std::string& out) const;

    std::string m_sFilename;
    std::string m_sTitle;
    std::string m_sContentType = "text/plain";
    std::string m_sCharset = "iso-8859-1";
    std::string m_sContentBase;
    std::string m_sContentID;
    std::string m_sContentLocation;
    std::string m_sBoundary;
    bool m_bQuotedPrintable = true;
    bool m_bBase64 = false;
    int64_t m_nMaxAttachmentSize = 52428800;
    CSMTPBodyPart* m_pParentBodyPart = nullptr;

private:
    void CopyFrom(const CSMTPBodyPart& other);
    std::string m_sText;
    std::vector<std::unique_ptr<CSMTPBodyPart>> m_children;
};

bool IsUtf8Charset(const std::string& charset);

class CSMTPMessage {
public:
    enum RecipientType { TO = 0, CC = 1, BCC = 2 };
    enum Priority { NO_PRIORITY = 0, LOW = 1, NORMAL = 2, HIGH = 3 };

    CSMTPMessage() = default;
    virtual ~CSMTPMessage() = default;

    int AddRecipient(const CSMTPAddress& address, int kind = TO);
    int RecipientCount(int kind = TO) const;
    const CSMTPAddress* Recipient(int index, int kind = TO) const;

    void AddTextBody(const std::string& text);
    virtual std::string GetHeader() const { return GetHeaderAt(std::time(nullptr)); }
    std::string GetHeaderAt(std::time_t when) const;

    CSMTPAddress m_From;
    std::string m_sSubject;
    std::string m_sXMailer = "CZorvikSMTPConnection v2.48";
    CSMTPAddress m_ReplyTo;
    CSMTPBodyPart m_RootPart;
    int m_Priority = NO_PRIORITY;
    std::vector<std::string> m_CustomHeaders;
    bool m_bMime = false;

private:
    const std::vector<CSMTPAddress>* List(int kind) const;
    std::vector<CSMTPAddress> m_To, m_Cc, m_Bcc;
};

// The bytes that go between DATA's 354 reply and the final "\r\n.\r\n": the header, the blank
// line and the body. False when a body part cannot be built (code in failedStringId: 513 to 515).
bool SerialiseMessageData(const CSMTPMessage& message, std::string& out, int& failedStringId);
