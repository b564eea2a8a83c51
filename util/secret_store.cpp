#include "util/secret_store.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>
#include <utility>

namespace {

const QString kService = QStringLiteral("TolvaneQuote");

// Runs the job and waits for it, at most timeoutMs; false on error or time-out.
bool RunJob(QKeychain::Job* job, int timeoutMs)
{
    job->setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec();
    return finished && job->error() == QKeychain::NoError;
}

} // namespace

std::optional<QString> ReadSecret(const QString& key, int timeoutMs)
{
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(key);
    std::optional<QString> result;
    if (RunJob(job, timeoutMs))
        result = job->textData();
    job->deleteLater();
    return result;
}

bool WriteSecret(const QString& key, const QString& secret, int timeoutMs)
{
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setKey(key);
    job->setTextData(secret);
    const bool ok = RunJob(job, timeoutMs);
    job->deleteLater();
    return ok;
}

bool DeleteSecret(const QString& key, int timeoutMs)
{
    auto* job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(key);
    const bool ok = RunJob(job, timeoutMs);
    job->deleteLater();
    return ok;
}

namespace {
const char kPasswordNotSavedSentence[] =
    "The password could not be saved: no secret service answers on this desktop, and a password "
    "is never written into the profile.";
}

const char* const kPasswordNotKeptText =
    "The password could not be saved: no secret service answers on this desktop, and a password "
    "is never written into the profile. You will be asked for it again next time.";

QString PasswordNotKeptNotice(const QString& whatFollows)
{
    return QString::fromLatin1(kPasswordNotSavedSentence) + QLatin1Char(' ') + whatFollows;
}

namespace {
bool& PasswordNotKeptTold()
{
    static bool told = false;
    return told;
}
} // namespace

bool KeepPassword(const QString& key, const QString& secret, const std::function<void(const QString&)>& tell,
                  const SecretWriter& write, const QString& notice, const SecretRemover& remove)
{
    if (secret.isEmpty()) {
        // A missing entry is as good as a removed one: either way none is there to fill.
        if (remove)
            remove(key);
        else
            DeleteSecret(key);
        return true;
    }
    const bool kept = write ? write(key, secret) : WriteSecret(key, secret);
    if (!kept && tell && !std::exchange(PasswordNotKeptTold(), true))
        tell(notice.isEmpty() ? QString::fromLatin1(kPasswordNotKeptText) : notice);
    return kept;
}

void ResetPasswordNotKeptNotice() { PasswordNotKeptTold() = false; }
