#pragma once

#include <QString>
#include <QtGlobal>

// Start time of the process ("yyyy-MM-dd-hh-mm-ss"); names this run's log file.
extern QString logFileName;

// Qt message handler: appends one line per message to
// <data location>/logs/log-<logFileName>.txt. The file stays open (each
// line is flushed), is readable by the user only, stops at a size cap with
// a last line saying so, and opening it removes all but the newest files of
// the last starts. Repeats of one line are held back and counted
// (LogRepeatFilter).
void outputMessage(QtMsgType type, const QMessageLogContext &context, const QString &msg);

// The size cap of one file and the number of files kept (50 MiB and 20 by
// default); for tests.
void setLogFileLimits(qint64 maximumBytes, int keptFiles);
// Writes the counts of the lines held back and closes the open file; the
// next message opens it again. Called last at exit.
void closeLogFile();
