#include "alert_sound.h"

#include "plugin_module.h"
#include "media/wave_file.h"
#include "pictures/button_pictures.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QSoundEffect>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

namespace tqkit {

QString AlertSoundPath(const std::string& name)
{
    // Stored names keep the separators they were written with.
    QString path = QString::fromStdString(name).trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty())
        return {};
    if (QFileInfo(path).isRelative())
        path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + path;
    return QFileInfo(path).isFile() ? QFileInfo(path).absoluteFilePath() : QString();
}

namespace {

// A sound's sample loads on the sound library's own thread, and a sound effect deleted in the
// middle of that load leaves the library's loader holding the sample for good. The keeper is
// made just before its owner's sound effect, so it is deleted just before it when the owner goes
// (children go in the order they came): a sound still loading then leaves its owner and lives on
// until its load has ended. A plain child, so it serves windows and other owners alike.
class LoadingSoundKeeper final : public QObject {
public:
    LoadingSoundKeeper(QObject* owner, QSoundEffect* effect) : QObject(owner), m_effect(effect) {}
    ~LoadingSoundKeeper() override
    {
        QSoundEffect* effect = m_effect;
        if (!effect || effect->status() != QSoundEffect::Loading)
            return;
        effect->setParent(nullptr);
        const auto goOnceLoaded = [effect] {
            if (effect->status() != QSoundEffect::Loading)
                effect->deleteLater();
        };
        QObject::connect(effect, &QSoundEffect::statusChanged, effect, goOnceLoaded);
        // The load may have ended (a decoding error says so at once) before the connection was
        // made: ask again, or the sound would wait for a change that has already come.
        goOnceLoaded();
    }
    void keep(QSoundEffect* effect) { m_effect = effect; }

private:
    QPointer<QSoundEffect> m_effect;
};

} // namespace

namespace {
// The module's sound owner. A library unloaded while the application runs takes its sound with it
// at once: a sound left to finish loading would call into code that is gone.
class ModuleSound final {
public:
    ~ModuleSound()
    {
        if (!m_owner)
            return;   // the application went first, and its children with it
        delete m_owner->findChild<QSoundEffect*>(QStringLiteral("AlertSound"), Qt::FindDirectChildrenOnly);
        delete m_owner.data();
    }
    QObject* Owner()
    {
        if (!m_owner)
            m_owner = new QObject(QCoreApplication::instance());
        return m_owner;
    }

private:
    QPointer<QObject> m_owner;
};

ModuleSound& TheModuleSound()
{
    static ModuleSound sound;
    return sound;
}
} // namespace

QObject* AlertSoundOwner() { return TheModuleSound().Owner(); }

void PlayAlertSound(const std::string& name)
{
    const QString path = AlertSoundPath(name);
    // A file the sound library cannot read to its end would hold every sound of the process
    // (the program's too) from ever being let go.
    if (path.isEmpty() || !IsWholeWaveFile(path))
        return;
    QObject* owner = AlertSoundOwner();
    auto* effect = owner->findChild<QSoundEffect*>(QStringLiteral("AlertSound"), Qt::FindDirectChildrenOnly);
    if (!effect) {
        auto* keeper = new LoadingSoundKeeper(owner, nullptr);
        effect = new QSoundEffect(owner);
        keeper->keep(effect);
        effect->setObjectName(QStringLiteral("AlertSound"));
        // A sound asked for while its file loads plays once it is ready.
        QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
            if (effect->status() == QSoundEffect::Ready && effect->property("playWhenReady").toBool()) {
                effect->setProperty("playWhenReady", false);
                effect->play();
            }
        });
    }
    const QUrl url = QUrl::fromLocalFile(path);
    if (effect->source() == url && effect->status() == QSoundEffect::Ready) {
        effect->stop();
        effect->play();
        return;
    }
    effect->setProperty("playWhenReady", true);
    effect->setSource(url);
}

namespace {
// The sounds a row has put on its list so far, in order, kept on the list itself.
constexpr const char* kOfferedSounds = "offeredSounds";
} // namespace

QString KeepSoundChoice(QComboBox* sound, RecentList& recent)
{
    const QString chosen = sound->currentText().trimmed();
    for (const QString& text : sound->property(kOfferedSounds).toStringList())
        recent.Add(text);
    recent.Add(chosen);
    return chosen;
}

QComboBox* AddSoundRow(QFormLayout* form, QWidget* dialog, RecentList& recent, const std::string& current,
                       int playId)
{
    const QString now = QString::fromStdString(current);
    auto* sound = new QComboBox(dialog);
    sound->setEditable(true);
    sound->setObjectName(QStringLiteral("1265"));
    sound->setProperty(kOfferedSounds, QStringList{now});
    sound->addItems(recent.EntriesAfter({now}));
    sound->setCurrentText(now);
    auto* browse = new QToolButton(dialog);
    browse->setText(QStringLiteral("..."));
    browse->setObjectName(QStringLiteral("1266"));
    QObject::connect(browse, &QToolButton::clicked, dialog, [dialog, sound, &recent] {
        const QString path = QFileDialog::getOpenFileName(dialog, QString(), AlertSoundPath(sound->currentText().toStdString()),
                                                          QStringLiteral("Wav Files (*.wav);;All Files (*)"));
        if (path.isEmpty())
            return;
        const QStringList offered = sound->property(kOfferedSounds).toStringList() << path;
        sound->setProperty(kOfferedSounds, offered);
        sound->clear();
        sound->addItems(recent.EntriesAfter(offered));
        sound->setCurrentText(path);
    });
    // The program's own play button, so a display's sound row looks and reads like the host's.
    QPushButton* play = MakePlayButton(dialog, QStringLiteral("Play"), playId);
    play->setAutoDefault(false);   // Enter goes to the dialog, as it did past the tool button it was
    QObject::connect(play, &QPushButton::clicked, dialog, [dialog, sound] {
        PlayAlertSound(sound->currentText().trimmed().toStdString());
    });
    auto* row = new QHBoxLayout;
    row->addWidget(sound, 1);
    row->addWidget(browse);
    row->addWidget(play);
    form->addRow(QStringLiteral("Sound:"), row);
    return sound;
}

} // namespace tqkit
