#include "wirebeck/brek_core.h"

BrekCore::BrekCore() : m_window(new wb::HiddenWindow(this)) {}

BrekCore::~BrekCore()
{
    // No message may reach the component while its engine is torn down.
    if (m_window)
        m_window->detach();
    delete m_engine;
    m_engine = nullptr;
    delete m_window;
    m_window = nullptr;
}

int BrekCore::FireError(unsigned short&, char*&)
{
    return 0;
}

char* BrekCore::GetLastError()
{
    return m_engine ? m_engine->GetLastError() : nullptr;
}

void BrekCore::attachEngine(wb::ErrorHolder* engine, wb::HiddenWindow::Callback callback)
{
    m_engine = engine;
    if (m_window)
        m_window->setCallback(callback);
    if (m_engine)
        m_engine->Reset();
}
