#pragma once

#include <QString>
#include <QtGlobal>

// Start time of the process ("yyyy-MM-dd-hh-mm-ss"); names this run's log file.
extern QString logFileName;

// Qt message handler: appends one line per message to
// <data location>/logs/log-<logFileName>.txt.
void outputMessage(QtMsgType type, const QMessageLogContext &context, const QString &msg);
