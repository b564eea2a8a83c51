#pragma once

// A data-service client pointed at a simulated service: it logs in as bob, from any free local
// ports, within a time-out that leaves room for a busy machine.

#include "marketdata/rank_data_service.h"
#include "tests/marketdata/ds_sim_process.h"

namespace dstest {

inline void UseSim(CRankDataService& service, const Sim& sim)
{
    CDataServiceSettings& st = service.Settings();
    st.user = "bob";
    st.password = "pw";
    st.controlLocalPort = st.dataLocalPort = st.listLocalPort = st.listDataLocalPort = 0;
    st.loginTimeoutMs = 1500;
    st.useAdvanced = 1;
    st.serverHost = "127.0.0.1";
    st.serverPort = sim.loginPort();
}

} // namespace dstest
