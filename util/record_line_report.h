#pragma once
// How a reader of a record file tells the user of an over-long line it met: one function for
// every file read alone (library and style files, WebLinks.inf, Plugins.inf, sheet and chart
// files), so each names the file and the line the same way. The workspace reader tells its own
// with the rest of a read's damage.

class QIODevice;

// Shows RecordLineError of the file (and writes it to debug.log) when the reads met such a line;
// nothing otherwise.
void TellRecordLineError(const QIODevice& file);

// Tells it when the read is over, however the reader leaves.
class CRecordLineErrorTeller {
public:
    explicit CRecordLineErrorTeller(const QIODevice& file) : m_file(file) {}
    ~CRecordLineErrorTeller() { TellRecordLineError(m_file); }
    CRecordLineErrorTeller(const CRecordLineErrorTeller&) = delete;
    CRecordLineErrorTeller& operator=(const CRecordLineErrorTeller&) = delete;

private:
    const QIODevice& m_file;
};
