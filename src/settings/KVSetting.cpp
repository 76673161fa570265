#include "settings/KVSetting.h"

#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/CustomMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>

namespace {
KVSetting *setting = nullptr;
}

KVSetting::KVSetting(QWidget *parent)
    : QWidget(parent)
{
    setting = this;
    languageComboBox = new QComboBox(this);
    languageComboBox->setFixedHeight(30);
    proportionalScalingCheckBox = new QCheckBox(this);
    roundedCornersCheckBox = new QCheckBox(this);
    circularCheckBox = new QCheckBox(this);
    touchSlideCheckBox = new QCheckBox(this);
    touchClickCheckBox = new QCheckBox(this);
}

KVSetting::~KVSetting()
{
    if (setting == this)
        setting = nullptr;
}

KVSetting *KVSetting::GetInstance()
{
    return setting;
}

void KVSetting::switchLanguage(int index)
{
    if (index < 0 || index >= languageComboBox->count())
        return;
    currentLanguageIndex = index;
    Utilities::saveLanguage(index);
    const QSignalBlocker blocker(languageComboBox);
    languageComboBox->setCurrentIndex(index);
}

void KVSetting::resetApplicationData()
{
    LanguageUtilities *language = LanguageUtilities::instance();
    const int answer = CustomMessageBox::showWarning(
        language, this, language->getTranslation(QStringLiteral("Warning"), QStringLiteral("警告")),
        language->getTranslation(QStringLiteral("ResetDataToolTips"),
                                 QStringLiteral("所有数据将被清除，程序将重新启动")),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Ok)
        emit sigResetApplicationData();
}

void KVSetting::setCurrentDevice(KVDevice *device)
{
    currentDevice = device;
}

void KVSetting::updateDisplay(QString)
{
}

void KVSetting::closeUpdateWindow()
{
}

void KVSetting::checkForUpdatesInBackground()
{
}

void KVSetting::updateSerialNumberDisplay(QString)
{
}

void KVSetting::updateFirmwareVersionDisplay(QString)
{
}

void KVSetting::updateDeviceBrightnessDisplay(int)
{
}

void KVSetting::updateDeviceBrightDisplay(QString, QString)
{
}

void KVSetting::openEditProfileWidget()
{
    show();
    activateWindow();
}

void KVSetting::initEditProfileWidget(QString)
{
}

void KVSetting::updateProfileEditWidgetDisplay(ProfileInformation, bool)
{
}

void KVSetting::renameProfile(ProfileInformation)
{
}
