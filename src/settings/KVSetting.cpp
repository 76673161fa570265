#include "settings/KVSetting.h"

namespace {
KVSetting *setting = nullptr;
}

KVSetting::KVSetting(QWidget *parent)
    : QWidget(parent)
{
    setting = this;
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
