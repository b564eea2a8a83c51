// HTTP: the blocking HTTP/1.0 client component.
//
// Set the request (SetURL, or URLServer/URLPort/URLPath; optional headers, PostData,
// AttachedFile, LocalFile), then SetAction: 1 GET, 2 POST, 3 HEAD, 5 PUT, 4 resets the request
// properties, 0 interrupts a running action and closes the connection. The action connects,
// sends the request and returns when the server has closed the connection, with 0 or a code
// (151 with the status after its first space when the reply is not 2xx; 152 no server; 153 a
// scheme other than "http" without proxy; 154 the server closed without a status line; 302 an
// attached file that cannot be read or a local file that cannot be created; 7 the local file
// could not be written; Winsock codes). While it runs the thread's events flow and the reply
// arrives as FireConnected, FireHeader per header line, FireStartTransfer, FireTransfer per
// body piece, FireEndTransfer and FireDisconnected.
#pragma once

#include "wirebeck/socket_component.h"
#include "wirebeck/wirebeck_global.h"

namespace wb {
class HttpEngine;
}

class WIREBECK_EXPORT HTTP : public SocketComponent {
public:
    HTTP();
    ~HTTP() override;

    virtual int FireConnected(unsigned short& status, char*& description);
    virtual int FireDisconnected(unsigned short& status, char*& description);
    virtual int FireEndTransfer();
    virtual int FireHeader(char*& field, char*& value);
    virtual int FireStartTransfer();
    virtual int FireTransfer(long& bytes, char*& text, unsigned short& length);

    char* GetAccept();
    int SetAccept(char* value);
    int GetAction();
    int SetAction(int action);
    char* GetAttachedFile();
    int SetAttachedFile(char* value);
    char* GetAuthorization();
    int SetAuthorization(char* value);
    char* GetContentType();
    int SetContentType(char* value);
    char* GetFrom();
    int SetFrom(char* value);
    char* GetHTTPVersion();
    int SetHTTPVersion(char* value);
    char* GetIfModifiedSince();
    int SetIfModifiedSince(char* value);
    char* GetLocalFile();
    int SetLocalFile(char* value);
    char* GetLocalHost();
    char* GetOtherHeaders();
    int SetOtherHeaders(char* value);
    char* GetPassword();
    int SetPassword(char* value);
    char* GetPostData();
    int SetPostData(char* value);
    char* GetPragma();
    int SetPragma(char* value);
    unsigned short GetProxyPort();
    int SetProxyPort(unsigned short port);
    char* GetProxyServer();
    int SetProxyServer(char* value);
    char* GetReferer();
    int SetReferer(char* value);
    long GetSocketHandle();
    char* GetStatusLine();
    char* GetURL();
    int SetURL(char* value);
    char* GetURLPath();
    int SetURLPath(char* value);
    unsigned short GetURLPort();
    int SetURLPort(unsigned short port);
    char* GetURLScheme();
    int SetURLScheme(char* value);
    char* GetURLServer();
    int SetURLServer(char* value);
    char* GetUser();
    int SetUser(char* value);
    char* GetUserAgent();
    int SetUserAgent(char* value);

private:
    wb::HttpEngine* m_engine;
};
