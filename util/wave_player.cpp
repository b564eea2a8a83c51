#include "util/wave_player.h"

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QSoundEffect>
#include <QUrl>
#include <algorithm>
#include <vector>

namespace {

// One sound effect per file, made when the file first plays and played again from then on, so
// that the effects stay as many as the files and none has to be deleted while the program runs.
// One that failed to load is let go (and a fresh one tried on the next play) once no load is open.
class WavePlayer {
public:
    static WavePlayer& Instance()
    {
        static WavePlayer player;
        return player;
    }

    void Play(const QString& path)
    {
        WatchTheEnd();
        QSoundEffect*& effect = m_sounds[path];
        if (effect && effect->status() == QSoundEffect::Ready) {
            effect->stop();
            effect->play();
            return;
        }
        if (effect) {   // still loading: it plays once it is ready
            effect->setProperty(kPlayWhenReady, true);
            return;
        }
        effect = new QSoundEffect;   // the player's own, never a child of the application
        effect->setProperty(kPlayWhenReady, true);
        QSoundEffect* const made = effect;
        QObject::connect(made, &QSoundEffect::statusChanged, &m_context, [this, made, path] {
            if (made->status() == QSoundEffect::Ready && made->property(kPlayWhenReady).toBool()) {
                made->setProperty(kPlayWhenReady, false);
                made->play();
            } else if (made->status() == QSoundEffect::Error) {
                // No sound device or a file the library cannot decode: nothing to play.
                if (m_sounds.value(path) == made)
                    m_sounds.remove(path);
                if (std::find(m_failed.begin(), m_failed.end(), made) == m_failed.end())
                    m_failed.push_back(made);
            }
            // A load has ended: effects that failed may go once no other load is open.
            QMetaObject::invokeMethod(&m_context, [this] { DeleteFailed(); }, Qt::QueuedConnection);
        });
        made->setSource(QUrl::fromLocalFile(path));
    }

    void ReleaseAll()
    {
        std::vector<QSoundEffect*> all = m_failed;
        for (QSoundEffect* effect : std::as_const(m_sounds))
            all.push_back(effect);
        m_sounds.clear();
        m_failed.clear();
        for (QSoundEffect* effect : all)
            effect->stop();
        if (AnyLoading(all)) {
            // A load the library never ended: deleting any effect would wait for it. They are
            // left to the end of the process, which does not wait.
            m_leftToTheEnd.insert(m_leftToTheEnd.end(), all.begin(), all.end());
            return;
        }
        for (QSoundEffect* effect : all) {
            QObject::disconnect(effect, nullptr, &m_context, nullptr);
            delete effect;
        }
    }

private:
    static constexpr const char* kPlayWhenReady = "playWhenReady";

    static bool AnyLoading(const std::vector<QSoundEffect*>& effects)
    {
        return std::any_of(effects.begin(), effects.end(),
                           [](const QSoundEffect* e) { return e->status() == QSoundEffect::Loading; });
    }

    void DeleteFailed()
    {
        if (m_failed.empty())
            return;
        std::vector<QSoundEffect*> playing(m_sounds.cbegin(), m_sounds.cend());
        if (AnyLoading(playing))
            return;   // asked again when that load ends
        for (QSoundEffect* effect : std::exchange(m_failed, {}))
            delete effect;
    }

    // The sounds go when the event loop ends, before the application's teardown; a process that
    // ran no event loop lets them go as its application goes.
    void WatchTheEnd()
    {
        if (m_watching || !QCoreApplication::instance())
            return;
        m_watching = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &m_context,
                         [] { ReleasePlayedSounds(); });
        qAddPostRoutine([] {
            ReleasePlayedSounds();
            Instance().m_watching = false;
        });
    }

    QObject m_context;   // the connections' receiver, on the GUI thread
    QHash<QString, QSoundEffect*> m_sounds;
    std::vector<QSoundEffect*> m_failed;
    std::vector<QSoundEffect*> m_leftToTheEnd;
    bool m_watching = false;
};

} // namespace

void PlayWholeWaveFile(const QString& path)
{
    if (IsWholeWaveFile(path))
        WavePlayer::Instance().Play(path);
}

void ReleasePlayedSounds() { WavePlayer::Instance().ReleaseAll(); }
