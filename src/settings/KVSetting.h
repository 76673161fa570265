#pragma once

#include <QWidget>

class Keyvane;
class QCheckBox;
class QComboBox;

// The settings window. For now: the process-wide handle, the main window
// it reaches for a restart, the language chooser and the data reset.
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

    // The language chooser: one row per language of the brand.
    QComboBox *languageComboBox = nullptr;
    // The row of the language in use.
    int currentLanguageIndex = 0;

    // The screenshot choices the capture tool is started with; unticked at first.
    QCheckBox *proportionalScalingCheckBox = nullptr;
    QCheckBox *roundedCornersCheckBox = nullptr;
    QCheckBox *circularCheckBox = nullptr;

signals:
    void sigResetApplicationData();

public slots:
    // Saves the language of that row of the chooser and selects it there.
    void switchLanguage(int index);
    // Asks first; on confirmation requests the reset of all application data.
    void resetApplicationData();
};
