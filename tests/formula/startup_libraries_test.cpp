// The application's start-up steps read the formula engine's library files from the program's
// home folder and hand the option-pricing preferences to the engine.
#include <gtest/gtest.h>

#include "app/app_services.h"
#include "formula/alert_profile_list.h"
#include "formula/black_scholes.h"
#include "formula/color_rules_mgr.h"
#include "formula/color_study_lib.h"
#include "formula/formula_lib.h"
#include "formula/overlay_symbol_table.h"
#include "formula/time_alert_list.h"

namespace {

// The block writes each file through a local object's Save. Those locals are not the Instance()
// objects read at the end, so the expectations pass only if the start-up calls fill the instances
// from the saved files.
TEST(StartupLibraries, StartUpStepsFillEveryLibraryFromTheHomeFolder)
{
    // Files as the dialogs would have saved them in an earlier run.
    {
        CFormulaLib lib;
        lib.SetFormula("Gap", "Last > Yest * 1.05");
        ASSERT_TRUE(lib.Save());
        CColorRulesMgr rules;
        rules.ReplaceRuleSet("Net", CColorRuleSet());
        ASSERT_TRUE(rules.Save());
        CColorStudyLib study;
        study.Entries().push_back({"Up", {"Close(D) > Open(D)"}, {65280}});
        ASSERT_TRUE(study.Save());
        CTimeAlertList alerts;
        // A default-constructed alert: only the count is checked after loading.
        alerts.Alerts().emplace_back();
        ASSERT_TRUE(alerts.Save());
        CAlertProfileList profiles;
        CAlertProfile p;
        p.m_description = "Breakout";
        profiles.SetProfile(p.m_description, p);
        ASSERT_TRUE(profiles.Save());
        COverlaySymbolTable tiers;
        // The entry is the symbol followed by two further symbols. SecondarySymbol is expected to
        // return the first of those two.
        tiers.m_entries.emplace_back("IBM", "INDEX:DJI", "INDEX:SPX");
        ASSERT_TRUE(tiers.Save());
    }

    LoadLibraryFiles();
    LoadAutoTier();
    SetOptionPricingDefaults(0.03, 0.02, 1);

    // The lookups use other letter cases than were saved ("gap", "NET", "ibm"), so they also check
    // that the loaded names match without regard to case.
    EXPECT_EQ(CFormulaLib::Instance().GetFormula("gap"), "Last > Yest * 1.05");
    EXPECT_NE(CColorRulesMgr::Instance().FindRuleSet("NET"), nullptr);
    ASSERT_EQ(CColorStudyLib::Instance().Entries().size(), 1u);
    EXPECT_EQ(CTimeAlertList::Instance().Alerts().size(), 1u);
    ASSERT_EQ(CAlertProfileList::Instance().Profiles().size(), 1u);
    EXPECT_EQ(CAlertProfileList::Instance().Profiles()[0]->m_description, "Breakout");
    EXPECT_EQ(COverlaySymbolTable::Instance().SecondarySymbol("ibm"), "INDEX:DJI");
    // The three values passed to SetOptionPricingDefaults must come back unchanged through
    // GetPreferences.
    const TBlackScholes::Preferences prefs = TBlackScholes::GetPreferences();
    EXPECT_EQ(prefs.riskFreeRate, 0.03);
    EXPECT_EQ(prefs.marginRate, 0.02);
    EXPECT_EQ(prefs.priceSource, 1);
}

} // namespace
