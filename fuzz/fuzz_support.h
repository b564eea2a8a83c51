#pragma once
// What the fuzz targets share: an application object and a private home folder made once, and
// a reader that splits one input into the choices and pieces a target needs.
//
// The targets run two ways: under libFuzzer (clang, the fuzz preset) and replayed from their
// corpus by an ordinary test, whose main has already made the application.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace tq_fuzz {

inline void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QTemporaryDir home;
    setenv("TOLVANEQUOTE_HOME", home.path().toLocal8Bit().constData(), 1);
    static int argc = 1;
    static char name[] = "tq_fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

// A folder for the files one target writes, removed at exit.
inline QString ScratchPath(const char* name)
{
    static QTemporaryDir dir;
    return QDir(dir.path()).filePath(QString::fromLatin1(name));
}

// A file's bytes (empty when it cannot be read).
inline QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a target's input to a scratch file for a reader that takes a path; false when it
// cannot be written.
inline bool WriteScratchFile(const QString& path, const QByteArray& head, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(head);
    file.write(bytes);
    return true;
}

// Takes choices from the front of the input; the rest is the payload.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t Byte()
    {
        if (m_pos >= m_size)
            return 0;
        return m_data[m_pos++];
    }
    std::string Rest() const
    {
        return std::string(reinterpret_cast<const char*>(m_data) + m_pos, m_size - m_pos);
    }
    QByteArray RestBytes() const
    {
        return QByteArray(reinterpret_cast<const char*>(m_data) + m_pos, qsizetype(m_size - m_pos));
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// A broken invariant ends the run as a finding in both modes.
[[noreturn]] inline void Finding(const char* what)
{
    fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

} // namespace tq_fuzz
