#include "marketdata/data_service_program.h"

#include "util/debug_log.h"
#include "util/profile.h"
#include "marketdata/data_service_login_dlg.h"
#include "marketdata/rank_cell_provider.h"
#include "marketdata/rank_data_service.h"
#include "marketdata/sector_industry_dlg.h"
#include "marketdata/tolvane_ip_port.h"

#include <QCoreApplication>
#include <memory>

namespace {

std::unique_ptr<CRankDataService> g_programService;

// A start-up that ends early (a log-on cancelled) never reaches the shut-down that frees the
// service. Its connections cannot be closed once the application object is gone, so it is left
// to the end of the process, whose sockets the system closes.
void LeaveServiceAtExit()
{
    FreeProgramDataServiceCells();
    [[maybe_unused]] CRankDataService* left = g_programService.release();
}

} // namespace

void LoadDataServiceSettings(CRankDataService& service)
{
    CDataServiceSettings& s = service.Settings();
    const QString section = QString::fromLatin1(CDataServiceLoginDlg::kSection);
    s.serverHost = GetProfileString(section, "ServerIP", QString::fromStdString(s.serverHost)).toStdString();
    s.user = GetProfileString(section, "User", QString::fromStdString(s.user)).toStdString();
    s.useAdvanced = GetProfileYesNo(section, "UseAdvanced", s.useAdvanced);
    // The connections use the low 16 bits, as the dialog stores them.
    s.serverPort = static_cast<std::uint16_t>(GetProfileInt(section, "UdpServerPort", s.serverPort));
    s.controlLocalPort = static_cast<std::uint16_t>(GetProfileInt(section, "UdpLocalPort", s.controlLocalPort));
    s.dataLocalPort = static_cast<std::uint16_t>(GetProfileInt(section, "TcpLocalPort", s.dataLocalPort));
}

namespace {
// The program's data service starts as the program does: unattended when an account is given in
// the environment, else through the log-in dialog.
class CProgramDataService final : public CRankDataService {
public:
    bool Initialize() override { return StartProgramDataService(); }
};
} // namespace

CRankDataService* CreateProgramDataService(QWidget* parent)
{
    if (!g_programService) {
        g_programService = std::make_unique<CProgramDataService>();
        g_programService->SetLoginPrompt(MakeDataServiceLoginPrompt(parent));
        g_programService->SetChooser(MakeSectorIndustryChooser());
        [[maybe_unused]] static const bool leaveAtExit = (qAddPostRoutine(LeaveServiceAtExit), true);
        // Its cells: requests for formula fields, reads of the cache, completions to the
        // data-set manager; the catalogue's series become formula fields of this provider.
        CreateProgramDataServiceCells(*g_programService, g_programService.get());
    }
    return g_programService.get();
}

bool StartProgramDataService()
{
    CRankDataService* service = g_programService.get();
    if (!service)
        return true;
    const QString unattendedUser = qEnvironmentVariable("TOLVANEQUOTE_DATA_SERVICE_USER").trimmed();
    if (unattendedUser.isEmpty())
        return service->Start() != 0;

    LoadDataServiceSettings(*service);
    service->Settings().user = unattendedUser.toStdString();
    service->Settings().password = qEnvironmentVariable("TOLVANEQUOTE_DATA_SERVICE_PASSWORD").toStdString();
    CRankDataService::LoginPrompt prompt;   // no dialog: Start makes one attempt
    service->SetLoginPrompt(prompt);
    const int ok = service->Start();
    DebugLog("Data service: unattended log-in as %s %s\n", qPrintable(unattendedUser),
             ok ? "succeeded" : "failed; going on, trying again in the background");
    // A service that is down now may be up later: nobody is there to log in by hand.
    if (!ok)
        service->RetryLoginInBackground();
    return true;
}

void WaitProgramDataServiceQuiet()
{
    if (g_programService && g_programService->DataPort().GetConnected())
        g_programService->WaitForQuiet();
}

void StopProgramDataService()
{
    if (g_programService)
        g_programService->Stop();
}

void FreeProgramDataService()
{
    FreeProgramDataServiceCells();   // the cells go before the service they read
    g_programService.reset();
}
