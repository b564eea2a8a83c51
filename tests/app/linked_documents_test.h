#pragma once
// The fixture of the shell tests that open documents of every type and link them by symbol.

#include <QCoreApplication>
#include <QMdiArea>
#include <gtest/gtest.h>

#include "framework/doc_template.h"
#include "app/symbol_bar.h"
#include "framework/symbol_link_hub.h"
#include "util/app_preferences.h"
#include "util/profile.h"

// Every document template over one MDI area, linked through a hub with one symbol bar; default
// preferences without symbol sharing between programs. Documents left open close at the end.
class LinkedDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_AppPreferences = CAppPreferences();
        g_AppPreferences.SisCom = 0;
        SetSymbolLinkHub(&hub);
        // The bar keeps the groups it is given: every test starts from the default White ones.
        for (const char* key : {"SIS", "II"})
            RemoveProfileEntry(QString::fromLatin1(CSymbolBar::kCaption), QString::fromLatin1(key));
        bar.Initialise();
        hub.AddSymbolBar(&bar);
    }
    void TearDown() override
    {
        for (const auto& t : manager.Templates())
            t->CloseAllDocuments();
        // Closed documents go from the event loop: before their templates do.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetSymbolLinkHub(nullptr);
    }

    QMdiArea area;
    CDocManager manager{&area};
    CSymbolLinkHub hub;
    CSymbolBar bar;
};
