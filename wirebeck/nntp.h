// NNTP: the news client component.
//
// Set NewsServer (NewsPort 119), optionally User and Password (AUTHINFO), then SetAction:
// 1 log on, 3 LIST (FireGroupList per group), 4 NEWGROUPS since CheckDate, 5 XOVER of
// OverviewRange in the current group (FireGroupOverview per article), 6 ARTICLE, 7 HEAD and
// 8 BODY of CurrentArticle (FireHeader, FireStartTransfer, FireTransfer per body line,
// FireEndTransfer), 9 post (From, Subject, Newsgroups or CurrentGroup, ArticleText,
// AttachedFile), 10 reset the article, 11 (through SetCommand) a free command, 2 log off,
// 0 interrupt. An action that ended with 301 leaves the component busy (187) until action 0.
// SetCurrentGroup selects a group (ArticleCount, FirstArticle, LastArticle).
// Results: 0 or 181 the server's refusal (GetLastError() = its reply line), 184 no sender,
// 185 no subject, 186 no newsgroup, 187 busy, 302 attached file unreadable, 301 interrupted,
// 304 a line break in an argument, Winsock codes. The password is shown masked on the trail.
#pragma once

#include "wirebeck/command_component.h"
#include "wirebeck/wirebeck_global.h"

namespace wb {
class NntpEngine;
}

class WIREBECK_EXPORT NNTP : public CommandComponent {
public:
    NNTP();
    ~NNTP() override;

    virtual int FireEndTransfer();
    virtual int FireGroupList(char*& group, long& firstArticle, long& lastArticle, int& canPost);
    virtual int FireGroupOverview(long& articleNumber, char*& subject, char*& from, char*& date,
                                  char*& messageId, char*& references, long& size, long& lines,
                                  char*& otherHeaders);
    virtual int FireHeader(char*& field, char*& value);
    virtual int FirePITrail(unsigned short& direction, char*& text);
    virtual int FireStartTransfer();
    virtual int FireTransfer(long& bytes, char*& text, unsigned short& length);

    long GetArticleCount();
    long GetFirstArticle();
    long GetLastArticle();
    char* GetArticleText();
    int SetArticleText(char* value);
    char* GetAttachedFile();
    int SetAttachedFile(char* value);
    char* GetCheckDate();
    int SetCheckDate(char* value);
    char* GetCurrentArticle();
    int SetCurrentArticle(char* value);
    char* GetCurrentGroup();
    int SetCurrentGroup(char* value);
    char* GetFrom();
    int SetFrom(char* value);
    unsigned short GetMaxHeaderLength();
    int SetMaxHeaderLength(unsigned short length);
    char* GetNewsgroups();
    int SetNewsgroups(char* value);
    unsigned short GetNewsPort();
    int SetNewsPort(unsigned short port);
    char* GetNewsServer();
    int SetNewsServer(char* value);
    char* GetOrganization();
    int SetOrganization(char* value);
    char* GetOtherHeaders();
    int SetOtherHeaders(char* value);
    char* GetOverviewRange();
    int SetOverviewRange(char* value);
    char* GetPassword();
    int SetPassword(char* value);
    char* GetReferences();
    int SetReferences(char* value);
    char* GetReplyTo();
    int SetReplyTo(char* value);
    char* GetSubject();
    int SetSubject(char* value);
    char* GetUser();
    int SetUser(char* value);

private:
    wb::NntpEngine* m_engine;
};
