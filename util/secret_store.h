#pragma once
// Passwords the program keeps go to the desktop's secret store (Secret Service / KWallet through
// QtKeychain), never into the profile. Where no secret service runs nothing is stored and the
// caller asks the user again. Service name "TolvaneQuote"; keys are the callers' own
// ("Publishing", "Login<feed source>", ...).
//
// The calls block with a time-out while they keep the event loop running, so use them from the
// GUI thread at the moment the secret is needed, not during start-up.

#include <QString>
#include <functional>
#include <optional>

// The secret, or nullopt when none is stored or no secret service answers.
std::optional<QString> ReadSecret(const QString& key, int timeoutMs = 3000);
// True when the secret service stored it.
bool WriteSecret(const QString& key, const QString& secret, int timeoutMs = 3000);
bool DeleteSecret(const QString& key, int timeoutMs = 3000);

// Keeps a password the user asked to save. Where the store does not take it (no secret service
// on this desktop), nothing is kept anywhere else and `tell` is given the notice below, once a
// session (of this module), so a ticked "Save Password" does not promise what the next start
// cannot give. An empty password saved is no password: what the key held is removed, so the
// next start fills none, and nobody is told anything. `write` and `remove` stand in for the store
// (tests); empty: the secret store. `notice`, when given, replaces the notice (a caller that does
// not ask again says what it does instead). True when kept (an empty one: always).
using SecretWriter = std::function<bool(const QString& key, const QString& secret)>;
using SecretRemover = std::function<bool(const QString& key)>;
bool KeepPassword(const QString& key, const QString& secret, const std::function<void(const QString&)>& tell,
                  const SecretWriter& write = {}, const QString& notice = {}, const SecretRemover& remove = {});
extern const char* const kPasswordNotKeptText;
// The notice's first sentence followed by `whatFollows`.
QString PasswordNotKeptNotice(const QString& whatFollows);
// Lets the next refusal be told again (tests).
void ResetPasswordNotKeptNotice();
