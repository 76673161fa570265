/*
 * Marks the run for a restart, then quits the event loop.
 */
#include "mainwindow/Keyvane.h"

#include <QCoreApplication>

void Keyvane::restartApp()
{
    needRestart = true;
    QCoreApplication::quit();
}
