#pragma once
// Passwords the program keeps go to the desktop's secret store (Secret Service / KWallet through
// QtKeychain), never into the profile. Where no secret service runs nothing is stored and the
// caller asks the user again. Service name "TolvaneQuote"; keys are the callers' own
// ("Publishing", "Login<feed source>", ...).
//
// The calls block with a time-out while they keep the event loop running, so use them from the
// GUI thread at the moment the secret is needed, not during start-up.

#include <QString>
#include <optional>

// The secret, or nullopt when none is stored or no secret service answers.
std::optional<QString> ReadSecret(const QString& key, int timeoutMs = 3000);
// True when the secret service stored it.
bool WriteSecret(const QString& key, const QString& secret, int timeoutMs = 3000);
bool DeleteSecret(const QString& key, int timeoutMs = 3000);
