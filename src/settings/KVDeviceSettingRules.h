#pragma once

#include <QString>

// What the Device page offers per model and the fixed tables behind its
// choosers. Model identifiers are compared exactly, blanks included.
class KVDeviceSettingRules
{
public:
    // The boot-logo button of a model: hidden, or its caption key and the
    // two numbers of the resolution text.
    struct LogoButton
    {
        bool shown = false;
        QString captionKey;
        int first = 0;
        int second = 0;
    };

    static LogoButton logoButton(const QString &model);
    static bool hasFirmwareRow(const QString &model);
    static bool isKeyboardFamily(const QString &model);
    static bool showsRotation(const QString &model);
    static bool showsLargeIcons(const QString &model);
    static bool showsTouchOptions(const QString &model);
    static bool hidesDeviceTab(const QString &model);
    static bool showsPluginsTab(const QString &model);
    static bool keepsDeviceAddress(const QString &model);

    // Screen-off chooser: row -> milliseconds (0 never, -10087 follow the
    // system) and back; unknown rows and times give the last row.
    static constexpr qlonglong kFollowSystem = -10087;
    static constexpr int kScreenOffRows = 8;
    static qlonglong screenOffTime(int row);
    static int screenOffRow(qlonglong time);

    // Rotation chooser: row -> degrees and back.
    static int rotationAngle(int row);
    static int rotationRow(int angle);
};
