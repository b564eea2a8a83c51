// NetCode: the exported data coder: uuencode, base64, quoted-printable and URL escaping, from
// memory to memory or from file to file.
//
// SetFormat (0 uuencode, 1 base64, 2 quoted-printable, 3 URL), then SetAction:
//   1 decode file   - reads the file named by EncodedData (part files allowed), writes FileName
//                     (uudecode: the "begin" line's base name, completed into FileName when
//                     FileName is empty or ends with '/'; otherwise FileName stands)
//   2 encode file   - reads the file named by DecodedData, writes the file named by
//                     EncodedData; with MaxFileSize and a '?' run in that name ("out??") it
//                     writes part files out00.UUE, out01.UUE, ... (.B64, .Q_P), none larger
//                     than MaxFileSize (a long quoted-printable line continues in the next part)
//   3 decode memory - EncodedData into DecodedData
//   4 encode memory - DecodedData into EncodedData
// Existing output files are replaced only with SetOverwrite(1). FireProgress reports every
// ProgressStep percent of the input. Each action returns 0 or a code whose text is LastError:
// 18 for input without a "begin" line, 19 for a character outside the base64 alphabet.
#pragma once

#include "wirebeck/brek_core.h"
#include "wirebeck/wirebeck_global.h"

namespace wb {
class NetCodeEngine;
}

class WIREBECK_EXPORT NetCode : public BrekCore {
public:
    NetCode();
    ~NetCode() override;

    virtual int FireProgress(unsigned short& percent);

    int GetAction();
    int SetAction(int action);
    int GetDecodedData(char*& data, long& length);
    int SetDecodedData(char* data, long length);
    int GetEncodedData(char*& data, long& length);
    int SetEncodedData(char* data, long length);
    int GetFileCnt();
    char* GetFileName();
    int SetFileName(char* name);
    int GetFormat();
    int SetFormat(int format);
    int GetIntelliCode();
    int SetIntelliCode(int on);
    long GetMaxFileSize();
    int SetMaxFileSize(long size);
    int GetOverwrite();
    int SetOverwrite(int on);
    int GetProgressStep();
    int SetProgressStep(int step);

private:
    static std::intptr_t windowProc(BrekCore* object, wb::HiddenWindow* window, unsigned msg,
                                    std::uintptr_t wParam, std::intptr_t lParam);
    wb::NetCodeEngine* m_engine;
};
