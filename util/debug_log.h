#pragma once
// The program's diagnostic output.
//
// DebugLog appends to "debug.log" in the program home folder (opened on first use in append mode,
// kept open, every call flushed at once) and mirrors each text into the Debug Window when one is
// set. The application object deletes "debug.log" when it is constructed, so each run starts a new
// log; DebugLog itself never truncates. Callers put their own line ends into the format.
//
// Safe from any thread: one call's text is written whole under a lock, so calls never mix.

#include <functional>
#include <string>

void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Closes "debug.log" when open (at shut-down); a later DebugLog opens it again.
void CloseDebugLog();

// Full path of the log file ("debug.log" in the program home folder).
std::string DebugLogPath();

// Receiver of every DebugLog text after it is written (at most 527 characters), called on the
// calling thread; empty to clear. The Debug Window installs one through SetDebugLogWindow
// (util/message_boxes.h), which hands the text to the window's thread.
using DebugLogSink = std::function<void(const std::string& text)>;
void SetDebugLogSink(DebugLogSink sink);

// Formats (at most 511 characters) and writes to the debugger output (stderr through qDebug).
void TraceMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
