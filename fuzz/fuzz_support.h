#pragma once
// What the fuzz targets share: an application object and a private home folder made once, and
// a reader that splits one input into the choices and pieces a target needs.
//
// The targets run two ways: under libFuzzer (clang, the fuzz preset) and replayed from their
// corpus by an ordinary test, whose main has already made the application. Either way the
// process ends as the program does: windows first, then the application object, then the
// static objects.

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "util/message_boxes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tq_fuzz {

namespace detail {
// The application object the support made (under libFuzzer); null when a test's main made it.
inline QApplication*& OwnApplication()
{
    static QApplication* app = nullptr;
    return app;
}
inline std::vector<void (*)()>& Endings()
{
    static std::vector<void (*)()> endings;
    return endings;
}
} // namespace detail

// Ends what the targets keep between inputs, the last kept first (once each). The replay test
// calls it after its corpus, while its main's application object stands; under libFuzzer it runs
// at exit, just before the support's application object ends.
inline void EndKept()
{
    std::vector<void (*)()>& endings = detail::Endings();
    while (!endings.empty()) {
        void (*end)() = endings.back();
        endings.pop_back();
        end();
    }
}

// What a target keeps between inputs that holds windows (or what owns them) ends before the
// application object, as the program ends its windows before its own: `end` runs at EndKept.
inline void KeepUntilEnd(void (*end)())
{
    detail::Endings().push_back(end);
}

namespace detail {
inline void EndOwnApplication()
{
    if (!OwnApplication())
        return;
    EndKept();
    delete OwnApplication();
    OwnApplication() = nullptr;
}
} // namespace detail

// Under libFuzzer the application object is the support's own, and libFuzzer ends the process
// with exit(), which ends static objects in the reverse order of their making. Qt, its font
// engine and the web engine make theirs as they are first used, after the application object;
// ended after them, the application object's clean-up runs on what they have already ended (the
// web engine's crashed; the font engine's caches were lost and reported as leaks). So the
// application object ends at exit before every static object made until the last call of this:
// a target calls it again after an input that first used something new (a window kind's first
// window). Replayed by a test, whose main owns the application object, it does nothing.
inline void EndApplicationFirstAtExit()
{
    if (detail::OwnApplication())
        std::atexit(&detail::EndOwnApplication);
}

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
    detail::OwnApplication() = new QApplication(argc, argv);
    EndApplicationFirstAtExit();
}

// Deletes what deleteLater left, as the program's event loop does, also what those deletions
// left in turn: a deletion's own deleteLater (a web view hands its drawing widget over so) waits
// for the next pass.
inline void DeleteWhatWasLeft()
{
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Readers tell the user of damage in message boxes; in a fuzz run nobody answers them.
inline void QuietMessageBoxes()
{
    static const bool quiet = [] {
        SetMessageBoxHandler([](const MessageBoxRequest&) { return QMessageBox::Ok; });
        return true;
    }();
    (void)quiet;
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

// A document's section as its writer writes it.
template <class Doc>
QByteArray Written(Doc& doc)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    doc.Serialize(buffer, true);
    return buffer.data();
}

// Reads a section into a document; the position the reader left the buffer at.
template <class Doc>
qint64 ReadInto(Doc& doc, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    doc.Serialize(buffer, false);
    return buffer.pos();
}

// Any section (the opening line given, so that no foreign-file message box shows) reads; what one
// write produces, a read and a second write reproduce byte for byte.
template <class Doc>
void CheckSectionRoundTrip(const QByteArray& opening, const QByteArray& payload, const char* changed)
{
    Doc doc;
    ReadInto(doc, opening + "\n" + payload);
    const QByteArray first = Written(doc);
    Doc again;
    ReadInto(again, first);
    const QByteArray second = Written(again);
    if (first != second) {
        fprintf(stderr, "first write:\n%s\nsecond write:\n%s\n", first.constData(), second.constData());
        Finding(changed);
    }
}

} // namespace tq_fuzz
