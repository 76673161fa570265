/*
 * Shows four address fields and keeps their texts in a JSON file. The constructor reads the file,
 * prepares the patterns and builds a row per value; afterwards a user edit runs through its slot
 * into store, which rereads the file, sets one key, writes it back and updates the field's icon.
 * The file is the shared state, and the widget holds no copy besides the field texts. Validators
 * limit what can be typed, while isMac and isIp judge the text for the icon. Static methods give
 * access to the file and to this host's own addresses.
 */
#include "settings/KVDeviceAddress.h"

#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {

// Keys of the stored JSON; after renaming one, values saved under the old name are no longer
// found.
const char *const kMacKey = "MAC";
const char *const kIpKey = "IP Address";
const char *const kMaskKey = "Mask";
const char *const kGatewayKey = "Gateway";

// Object names by which store finds a field's icon again.
const char *const kMacAction = "CheckMACAction";
const char *const kIpAction = "CheckIPAction";
const char *const kMaskAction = "CheckMaskAction";
const char *const kGatewayAction = "CheckGatewayAction";

const char *const kPageStyle = "QWidget { background-color: rgb(48, 48, 48); }"
                               "QLabel { color: rgb(255, 255, 255); background-color: rgb(48, 48, 48); border: none; }"
                               "QLineEdit { color: rgb(255, 255, 255); background-color: rgb(48, 48, 48); "
                               "border: 1px solid rgb(122, 122, 122);; }";

QString text(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

QIcon checkIcon(bool wellFormed)
{
    return QIcon(wellFormed ? QStringLiteral(":/images/check_ok_icon.png")
                            : QStringLiteral(":/images/check_error_icon.png"));
}

QRegularExpression wholeString(const QString &pattern)
{
    // Anchoring makes the match cover the whole text; otherwise a well-formed address with extra
    // characters around it would pass.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

QJsonObject storedObject()
{
    // A missing or broken file and a document that is an array both yield an empty object.
    const QJsonDocument document = KVDeviceAddress::getDeviceAddress();
    return document.isObject() ? document.object() : QJsonObject();
}

bool writeCompact(const QByteArray &json)
{
    const QString path = KVDeviceAddress::deviceAddressPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write is cancelled, so the earlier file stays as it was.
    if (file.write(json) != json.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

KVDeviceAddress::KVDeviceAddress(QWidget *parent)
    : QWidget(parent)
{
    const QJsonObject stored = storedObject();
    const QString mac = stored.value(QLatin1String(kMacKey)).toString();
    const QString ip = stored.value(QLatin1String(kIpKey)).toString();
    const QString mask = stored.value(QLatin1String(kMaskKey)).toString();
    const QString gateway = stored.value(QLatin1String(kGatewayKey)).toString();

    // The check patterns must be set before the rows are built, because isMac and isIp use them
    // for the first icons. A MAC group needs two upper-case digits, 0A but not 0a or A, and colons
    // and dashes cannot be mixed.
    macRegExpColon = wholeString(QStringLiteral(
        "([0-9A-F]{2}:[0-9A-F]{2}:[0-9A-F]{2}:[0-9A-F]{2}:[0-9A-F]{2}:[0-9A-F]{2})"));
    macRegExpDash = wholeString(QStringLiteral(
        "([0-9A-F]{2}-[0-9A-F]{2}-[0-9A-F]{2}-[0-9A-F]{2}-[0-9A-F]{2}-[0-9A-F]{2})"));
    // A part runs from 0 to 255 and may have leading zeros up to three digits: 255 and 010 pass,
    // 256 does not.
    ipRegExp = wholeString(QStringLiteral("((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)"));
    // Looser than the check patterns: a group may have one digit, so six single digits with colons
    // can be typed and still show the error icon. Lower-case letters are refused on entry.
    const QRegularExpression macInput(QStringLiteral(
        "\\b(?:(?:[0-9A-F][0-9A-F]?)\\:){5}(?:(?:[0-9A-F][0-9A-F]?))|(?:(?:[0-9A-F][0-9A-F]?)\\-){5}"
        "(?:(?:[0-9A-F][0-9A-F]?))\\b"));
    const QRegularExpression ipInput(QStringLiteral(
        "\\b(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\b"));

    // addRow casts layout() to QVBoxLayout and appends to it, so this layout has to be in place
    // first.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    QLineEdit *macEdit = addRow(QStringLiteral("MAC："), mac,
                                text("MACPlaceholderText", QStringLiteral("请输入MAC，注意A-F为大写")), macInput,
                                kMacAction, isMac(mac));
    // textEdited fires for typing but not for setText, so filling a field from the file does not
    // write it back.
    connect(macEdit, &QLineEdit::textEdited, this, &KVDeviceAddress::macChanged);
    QLineEdit *ipEdit = addRow(QStringLiteral("IP："), ip, text("IPPlaceholderText", QStringLiteral("请输入IP")),
                               ipInput, kIpAction, isIp(ip));
    connect(ipEdit, &QLineEdit::textEdited, this, &KVDeviceAddress::ipChanged);
    QLineEdit *maskEdit = addRow(text("Mask_", QStringLiteral("掩码：")), mask,
                                 text("MaskPlaceholderText", QStringLiteral("请输入掩码")), ipInput, kMaskAction,
                                 isIp(mask));
    connect(maskEdit, &QLineEdit::textEdited, this, &KVDeviceAddress::maskChanged);
    QLineEdit *gatewayEdit = addRow(text("Gateway_", QStringLiteral("网关：")), gateway,
                                    text("GatewayPlaceholderText", QStringLiteral("请输入网关")), ipInput,
                                    kGatewayAction, isIp(gateway));
    connect(gatewayEdit, &QLineEdit::textEdited, this, &KVDeviceAddress::gatewayChanged);
    layout->addStretch();

    setStyleSheet(QString::fromLatin1(kPageStyle));
}

QLineEdit *KVDeviceAddress::addRow(const QString &caption, const QString &value, const QString &placeholder,
                                   const QRegularExpression &inputPattern, const char *actionName, bool wellFormed)
{
    auto *label = new QLabel(caption, this);
    label->setFixedSize(80, 30);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *edit = new QLineEdit(this);
    edit->setFixedHeight(30);
    edit->setText(value);
    edit->setPlaceholderText(placeholder);
    // Turns off input-method composition, so keys arrive as plain characters.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->setValidator(new QRegularExpressionValidator(inputPattern, edit));

    auto *action = new QAction(this);
    action->setObjectName(QString::fromLatin1(actionName));
    action->setVisible(true);
    action->setCheckable(false);
    action->setIcon(checkIcon(wellFormed));
    // This also puts the action into edit->actions(), the list store searches.
    edit->addAction(action, QLineEdit::TrailingPosition);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label);
    row->addWidget(edit, 1);
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
    return edit;
}

bool KVDeviceAddress::isMac(const QString &value) const
{
    return macRegExpColon.match(value).hasMatch() || macRegExpDash.match(value).hasMatch();
}

bool KVDeviceAddress::isIp(const QString &value) const
{
    return ipRegExp.match(value).hasMatch();
}

// Saves the text even if it is incomplete or malformed, so typing a first digit already writes the
// file; wellFormed affects the icon alone.
void KVDeviceAddress::store(const QString &key, const QString &value, const char *actionName, bool wellFormed)
{
    // Rereading keeps the other values, including changes made to the file outside this widget.
    QJsonObject address = storedObject();
    address.insert(key, value);
    saveDeviceAddress(address);

    // sender() is the edited field only while a slot runs for its signal; on a direct call the
    // value is saved and the icon stays.
    auto *edit = qobject_cast<QLineEdit *>(sender());
    if (!edit)
        return;
    const QString name = QString::fromLatin1(actionName);
    const QList<QAction *> actions = edit->actions();
    for (QAction *action : actions) {
        if (action->objectName() == name) {
            action->setIcon(checkIcon(wellFormed));
            return;
        }
    }
}

void KVDeviceAddress::macChanged(QString macString)
{
    store(QLatin1String(kMacKey), macString, kMacAction, isMac(macString));
}

void KVDeviceAddress::ipChanged(QString ipString)
{
    store(QLatin1String(kIpKey), ipString, kIpAction, isIp(ipString));
}

void KVDeviceAddress::maskChanged(QString maskString)
{
    // A mask is checked for its dotted form alone, with the same pattern as an IP.
    store(QLatin1String(kMaskKey), maskString, kMaskAction, isIp(maskString));
}

void KVDeviceAddress::gatewayChanged(QString gatewayString)
{
    store(QLatin1String(kGatewayKey), gatewayString, kGatewayAction, isIp(gatewayString));
}

QString KVDeviceAddress::deviceAddressPath()
{
    return Utilities::getKeyvaneConfigPath() + QStringLiteral("/KeyvaneDeviceAddress.json");
}

QJsonDocument KVDeviceAddress::getDeviceAddress()
{
    QFile file(deviceAddressPath());
    if (!file.open(QIODevice::ReadOnly))
        return QJsonDocument();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A parse error gives the same empty document as a missing file, so callers cannot tell the
    // two apart.
    return error.error == QJsonParseError::NoError ? document : QJsonDocument();
}

bool KVDeviceAddress::saveDeviceAddress(QJsonObject &address)
{
    return writeCompact(QJsonDocument(address).toJson(QJsonDocument::Compact));
}

bool KVDeviceAddress::saveDeviceAddress(QJsonDocument &address)
{
    return writeCompact(address.toJson(QJsonDocument::Compact));
}

QString KVDeviceAddress::getMAC()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        if (interface.isValid())
            return interface.hardwareAddress();
    }
    return QString();
}

QString KVDeviceAddress::getIP()
{
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses) {
        // toIPv4Address gives 0 for an address without an IPv4 form, so plain IPv6 addresses are
        // passed over.
        if (address != QHostAddress(QHostAddress::LocalHost) && address.toIPv4Address() != 0)
            return address.toString();
    }
    return QHostAddress(QHostAddress::LocalHost).toString();
}
