// BrekCore: the base of every exported wirebeck component.
//
// A component is created without arguments on the thread whose event loop will carry its
// events. Its constructor creates the hidden window (wb::HiddenWindow) and then its private
// engine through attachEngine(), which installs the component's static message callback and
// runs the engine's Reset (the defaults). The destructor deletes the engine (which closes its
// sockets without events) and then the window.
//
// Events are virtual Fire members that subclasses override; FireError is the first of them.
// Every Fire member takes its arguments by reference and returns int (default 0).
#pragma once

#include "wirebeck/error_holder.h"
#include "wirebeck/hidden_window.h"
#include "wirebeck/wirebeck_global.h"

class WIREBECK_EXPORT BrekCore {
public:
    BrekCore();
    virtual ~BrekCore();
    BrekCore(const BrekCore&) = delete;
    BrekCore& operator=(const BrekCore&) = delete;

    virtual int FireError(unsigned short& code, char*& description);

    // The engine's last-error text, null when the last operation set none.
    char* GetLastError();

    wb::HiddenWindow* hiddenWindow() const { return m_window; }
    wb::ErrorHolder* engine() const { return m_engine; }

protected:
    // Takes ownership of engine, routes the window's messages to callback and resets the
    // engine to its defaults.
    void attachEngine(wb::ErrorHolder* engine, wb::HiddenWindow::Callback callback);

private:
    wb::ErrorHolder* m_engine = nullptr;
    wb::HiddenWindow* m_window = nullptr;
};
