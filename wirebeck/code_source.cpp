#include "wirebeck/code_source.h"

#include "wirebeck/local_file_reader.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace wb {

namespace {
constexpr std::size_t kFileChunk = 64 * 1024;
constexpr std::size_t kMaxNameLength = 259;   // the component's limit for file names

std::uint64_t fileSize(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

bool fileExists(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

CodeSource::~CodeSource()
{
    if (m_file)
        std::fclose(m_file);
}

std::string CodeSource::partName(const std::string& pattern, unsigned n, int format)
{
    const auto first = pattern.find('?');
    if (first == std::string::npos)
        return pattern;
    std::size_t run = 0;
    while (first + run < pattern.size() && pattern[first + run] == '?')
        ++run;
    std::string digits = std::to_string(n);
    if (digits.size() < run)
        digits.insert(0, run - digits.size(), '0');
    const char* ext = format == 0 ? ".UUE" : format == 1 ? ".B64" : ".Q_P";
    return pattern.substr(0, first) + digits + ext;
}

void CodeSource::openMemory(const char* data, std::size_t length, bool textMode)
{
    m_data = data;
    m_length = length;
    m_pos = 0;
    m_text = textMode;
    m_total = length;
    m_isFile = false;
}

int CodeSource::openFile(const std::string& name, bool textMode, bool partsAllowed, int format)
{
    if (name.size() > kMaxNameLength)
        return 16;
    m_text = textMode;
    m_isFile = true;
    m_format = format;
    m_pattern = name;
    m_parts = partsAllowed && name.find('?') != std::string::npos;
    m_total = 0;
    if (m_parts) {
        for (unsigned n = 0;; ++n) {
            const std::string part = partName(name, n, format);
            if (!fileExists(part))
                break;
            m_total += fileSize(part);
        }
    } else {
        m_total = fileSize(name);
    }
    if (!openPart(0))
        return 4;
    return 0;
}

bool CodeSource::openPart(unsigned n)
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    const std::string name = m_parts ? partName(m_pattern, n, m_format) : m_pattern;
    if (m_parts && !fileExists(name))
        return false;
    m_file = openFileForReading(name);
    if (!m_file)
        return false;
    m_fileCount = n;
    m_data = nullptr;
    m_length = m_pos = 0;
    return true;
}

bool CodeSource::fill()
{
    if (!m_isFile || !m_file)
        return false;
    for (;;) {
        m_buffer.resize(kFileChunk);
        const std::size_t got = std::fread(m_buffer.data(), 1, kFileChunk, m_file);
        if (got > 0) {
            m_buffer.resize(got);
            m_data = m_buffer.data();
            m_length = got;
            m_pos = 0;
            return true;
        }
        if (std::ferror(m_file)) {
            m_error = 5;
            return false;
        }
        if (!m_parts)
            return false;
        if (!openPart(m_fileCount + 1)) {
            m_error = 17;
            return false;
        }
    }
}

void CodeSource::count(std::size_t n)
{
    m_handed += n;
    if (m_step == 0 || !m_report || m_total == 0)
        return;
    const std::uint64_t percent = m_handed * 100 / m_total;
    while (m_nextMark <= 100 && m_nextMark <= percent) {
        m_report(m_nextMark);
        m_lastMark = m_nextMark;
        m_anyMark = true;
        m_nextMark += m_step;
    }
}

std::size_t CodeSource::readLine(std::string& line)
{
    line.clear();
    for (;;) {
        if (m_pos >= m_length && !fill())
            break;
        const char* begin = m_data + m_pos;
        const std::size_t avail = m_length - m_pos;
        const void* lf = std::memchr(begin, '\n', avail);
        const std::size_t take = lf ? static_cast<const char*>(lf) - begin + 1 : avail;
        line.append(begin, take);
        m_pos += take;
        count(take);
        if (lf)
            break;
    }
    if (m_text) {
        const std::size_t n = line.size();
        if (n >= 2 && line[n - 1] == '\n' && line[n - 2] == '\r')
            line.erase(n - 2, 1);
        else if (n >= 1 && line[n - 1] == '\x1a')
            line.pop_back();   // a Ctrl-Z can only end the input: this line has no LF
    }
    return line.size();
}

std::size_t CodeSource::readRaw(char* buffer, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        if (m_pos >= m_length && !fill())
            break;
        const std::size_t take = std::min(n - done, m_length - m_pos);
        std::memcpy(buffer + done, m_data + m_pos, take);
        m_pos += take;
        done += take;
    }
    count(done);
    return done;
}

void CodeSource::setProgress(unsigned step, std::function<void(unsigned)> report)
{
    m_step = step;
    m_report = std::move(report);
    m_nextMark = 0;
    m_anyMark = false;
}

void CodeSource::finishProgress()
{
    if (m_step == 0 || !m_report)
        return;
    while (m_nextMark <= 100) {
        m_report(m_nextMark);
        m_lastMark = m_nextMark;
        m_anyMark = true;
        m_nextMark += m_step;
    }
    if (!m_anyMark || m_lastMark != 100) {
        m_report(100);
        m_lastMark = 100;
    }
    m_step = 0;
}

} // namespace wb
