// The sanitized builds' dlclose: a library the leak suppressions name is kept loaded, so its
// allocations keep its name at the leak check; every other library unloads as usual, so a leak of
// the program's own code (a plug-in) is still reported rather than hidden.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QString>

namespace {

bool IsLoaded(const QByteArray& path)
{
    void* handle = dlopen(path.constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

QByteArray SystemLibrary(const char* relative)
{
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib"}) {
        const QString path = QDir(QString::fromLatin1(dir)).filePath(QString::fromLatin1(relative));
        if (QFile::exists(path))
            return QFile::encodeName(path);
    }
    return {};
}

} // namespace

TEST(SanitizedUnload, TheProgramsOwnPluginUnloads)
{
    const QByteArray plugin = QFile::encodeName(qEnvironmentVariable("TQ_BIN_DIR") + QStringLiteral("/Plugins/postnotice.so"));
    void* handle = dlopen(plugin.constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    ASSERT_TRUE(IsLoaded(plugin));
    EXPECT_EQ(dlclose(handle), 0);
    EXPECT_FALSE(IsLoaded(plugin)) << "a plug-in kept loaded would hide its leaks";
}

TEST(SanitizedUnload, ALibraryTheSuppressionsNameStaysLoaded)
{
    // Mesa's software driver: the display libraries load it under Xvfb and unload it as the
    // display closes.
    const QByteArray driver = SystemLibrary("dri/swrast_dri.so");
    if (driver.isEmpty())
        GTEST_SKIP() << "no software GL driver on this machine";
    ASSERT_FALSE(IsLoaded(driver));
    void* handle = dlopen(driver.constData(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_EQ(dlclose(handle), 0);
    EXPECT_TRUE(IsLoaded(driver));
}
