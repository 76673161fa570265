#include "keys/KVActionCanvasLabel.h"

#include "KVLibrary/KVDevice.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"
#include "KVCommon/src/Utilities.h"

#include <QFileInfo>
#include <QJsonValue>

QTimer KVActionCanvasLabel::hotkeyTimer;
KVActionCanvasLabel *KVActionCanvasLabel::hotkeyTimerOFF = nullptr;
bool KVActionCanvasLabel::isbrightwellPerformThread = false;
QThread *KVActionCanvasLabel::brightwellPerformThread = nullptr;

namespace {

const int kScratchLocation = -10086;

// A manifest flag: its default when absent, false when not a bool.
bool manifestFlag(const QJsonObject &action, const char *key, bool defaultValue)
{
    const QJsonValue value = action.value(QLatin1String(key));
    if (value.isUndefined())
        return defaultValue;
    return value.isBool() && value.toBool();
}

} // namespace

KVActionCanvasLabel::KVActionCanvasLabel(KVDevice *device, QWidget *parent)
    : QLabel(parent)
    , alertImage(new QImage(QStringLiteral(":/images/568.png")))
    , okImage(new QImage(QStringLiteral(":/images/OK385.png")))
    , device(device)
{
    setFocusPolicy(Qt::StrongFocus);
    setScaledContents(true);
    setAlignment(Qt::AlignCenter);
    setAcceptDrops(true);
    setFrameShape(QFrame::Box);

    changeStyles(false);
    clickStyle = false;
    resetActionData(false);

    connect(this, &KVActionCanvasLabel::sigDeleteThisAction, this, &KVActionCanvasLabel::requestDeleteAction);
}

KVActionCanvasLabel::~KVActionCanvasLabel()
{
    delete alertImage;
    delete okImage;
}

void KVActionCanvasLabel::resetActionData(bool flag)
{
    Q_UNUSED(flag);
    if (controller == QLatin1String("btn"))
        return;

    multiActionItemIndex = -1;
    propertyInspectorContext.clear();
    tmpDisplayString.clear();
    tmpDisplayImageData.clear();
    target = 0;

    const QPoint position = Utilities::getCoordinatesByLocation(getCurrentDeviceUUID(), location);
    column = position.x();
    row = position.y();

    QJsonObject state;
    state.insert(QStringLiteral("Image"), QString());
    state.insert(QStringLiteral("MultiActionImage"), QString());
    state.insert(QStringLiteral("Name"), QString());
    state.insert(QStringLiteral("Title"), QString());
    state.insert(QStringLiteral("ShowTitle"), true);
    state.insert(QStringLiteral("TitleColor"), QStringLiteral("#ffffff"));
    state.insert(QStringLiteral("TitleAlignment"), QStringLiteral("bottom"));
    state.insert(QStringLiteral("FontFamily"), Utilities::getSoftwareDefaultFontFamily());
    state.insert(QStringLiteral("FontStyle"), QStringLiteral("Regular"));
    state.insert(QStringLiteral("FontSize"), 8);
    state.insert(QStringLiteral("FontUnderline"), false);

    actionData = ActionData(column, row);
    actionData.States = QJsonArray{state};

    pluginFilePath.clear();
    fileInformation = FileInformation();

    updateThisPixmap();
    tryToStartMotionGraphMovie();
}

void KVActionCanvasLabel::setActionData(const ActionData &newActionData, bool flag)
{
    Q_UNUSED(flag);
    actionData = newActionData;
    if (location == kScratchLocation)
        return;

    const QPoint position = Utilities::getCoordinatesByLocation(getCurrentDeviceUUID(), location);
    column = position.x();
    row = position.y();
    actionData.coordinates = QStringLiteral("%1,%2").arg(column).arg(row);

    KVPluginManager *plugins = KVPluginManager::instance();
    pluginFilePath = plugins ? plugins->findPluginPathByUUID(actionData.UUID) : QString();
    if (plugins && !actionData.UUID.isEmpty() && !pluginFilePath.isEmpty() && QFileInfo::exists(pluginFilePath)) {
        const QJsonObject action = plugins->findActionDataFromPluginByUUID(actionData.UUID);
        actionData.SupportedInMultiActions = manifestFlag(action, "SupportedInMultiActions", true);
        actionData.DisableCaching = manifestFlag(action, "DisableCaching", false);
        actionData.VisibleInActionsList = manifestFlag(action, "VisibleInActionsList", true);
        actionData.UserTitleEnabled = manifestFlag(action, "UserTitleEnabled", true);
    }

    if (location == -1)
        return;

    updateThisPixmap();
    tryToStartMotionGraphMovie();

    if (KVPluginManager::isPluginRemoved(getCurrentDeviceUUID(), actionData.UUID))
        return;
    if (actionData.UUID.isEmpty())
        return;

    const QJsonObject settings =
        multiActionItemIndex == -1 ? actionData.Settings : getMultiActionItemSettingsData(multiActionItemIndex);
    emit sigWillAppearForPrivatePluginAction(getActionUUID(), getContext(), settings);

    willAppear();
    titleParametersDidChange();
    willAppearMultiActionItems({});
    titleParametersDidChangeMultiActionItems({});
}

ActionData KVActionCanvasLabel::getActionData() const
{
    return actionData;
}

void KVActionCanvasLabel::saveActionData()
{
    const ActionData copy = actionData;
    KVProfileManager::instance()->onInsertAction(currentProfileName, currentProfilePath, copy);
}

// ---- Plain accessors --------------------------------------------------------

KVDevice *KVActionCanvasLabel::getCurrentDevice() const
{
    return device;
}

void KVActionCanvasLabel::setCurrentDevice(KVDevice *newDevice)
{
    device = newDevice;
}

QString KVActionCanvasLabel::getCurrentDeviceUUID() const
{
    return device ? device->getCurrentDeviceUUID() : QString();
}

QString KVActionCanvasLabel::getCurrentProfileName() const
{
    return currentProfileName;
}

void KVActionCanvasLabel::setCurrentProfileName(const QString &name)
{
    currentProfileName = name;
}

QString KVActionCanvasLabel::getCurrentProfilePath() const
{
    return currentProfilePath;
}

void KVActionCanvasLabel::setCurrentProfilePath(const QString &path)
{
    currentProfilePath = path;
}

QString KVActionCanvasLabel::getCurrentMainProfileName() const
{
    return currentMainProfileName;
}

void KVActionCanvasLabel::setCurrentMainProfileName(const QString &name)
{
    currentMainProfileName = name;
}

QString KVActionCanvasLabel::getCurrentMainProfilePath() const
{
    return currentMainProfilePath;
}

void KVActionCanvasLabel::setCurrentMainProfilePath(const QString &path)
{
    currentMainProfilePath = path;
}

int KVActionCanvasLabel::getLocation() const
{
    return location;
}

void KVActionCanvasLabel::setLocation(int newLocation)
{
    location = newLocation;
}

int KVActionCanvasLabel::getColumn() const
{
    return column;
}

void KVActionCanvasLabel::setColumn(int newColumn)
{
    column = newColumn;
}

int KVActionCanvasLabel::getRow() const
{
    return row;
}

void KVActionCanvasLabel::setRow(int newRow)
{
    row = newRow;
}

QString KVActionCanvasLabel::getController() const
{
    return controller;
}

void KVActionCanvasLabel::setController(const QString &newController)
{
    controller = newController;
    changeStyles(false);
}

QString KVActionCanvasLabel::getPluginFilePath() const
{
    return pluginFilePath;
}

void KVActionCanvasLabel::setPluginFilePath(const QString &path)
{
    pluginFilePath = path;
}

QString KVActionCanvasLabel::getPropertyInspectorContext() const
{
    return propertyInspectorContext;
}

void KVActionCanvasLabel::setPropertyInspectorContext(const QString &context)
{
    propertyInspectorContext = context;
}

QString KVActionCanvasLabel::getTmpDisplayString() const
{
    return tmpDisplayString;
}

void KVActionCanvasLabel::setTmpDisplayString(const QString &text)
{
    tmpDisplayString = text;
}

QByteArray KVActionCanvasLabel::getTmpDisplayImageData() const
{
    return tmpDisplayImageData;
}

void KVActionCanvasLabel::setTmpDisplayImageData(const QByteArray &data)
{
    tmpDisplayImageData = data;
}

void KVActionCanvasLabel::setFileInformation(const FileInformation &information)
{
    fileInformation = information;
}

// ---- Derived queries --------------------------------------------------------

int KVActionCanvasLabel::getCurrentPags()
{
    const QJsonObject pages =
        KVProfileManager::instance()->getProfilePages(currentMainProfileName, currentMainProfilePath);
    const QJsonArray names = pages.value(QLatin1String("Pages")).toArray();
    int found = -1;
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).toString() == currentProfileName)
            found = i + 1;
    }
    return found;
}

bool KVActionCanvasLabel::isSupportGetWebIcon() const
{
    static const QStringList excluded = {
        QStringLiteral("com.brightwell.keyvane.multiactions.routine"),
        QStringLiteral("com.brightwell.keyvane.multiactions.random"),
        QStringLiteral("com.brightwell.keyvane.system.KnobOperatingGroup"),
    };
    return !actionData.UUID.isEmpty() && !excluded.contains(actionData.UUID);
}
