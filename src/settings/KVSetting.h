#pragma once

#include <QWidget>

class Keyvane;

// The settings window. For now: the process-wide handle and the main window
// it reaches for a restart.
class KVSetting : public QWidget
{
    Q_OBJECT
public:
    explicit KVSetting(QWidget *parent = nullptr);
    ~KVSetting() override;

    // The settings window in existence, or null; never creates one.
    static KVSetting *GetInstance();

    // Set by the main window right after it has created this window.
    Keyvane *mainWindow = nullptr;
};
