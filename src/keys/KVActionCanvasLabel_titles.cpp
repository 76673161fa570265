/*
 * Reads and writes the title fields held in an action's state objects. A style setter puts one
 * value into each state through setTitleStyleValue, which then announces the change and saves. A
 * getter reads a single state by index and falls back to a default when the value is absent. Style
 * values come from actionData.States, while the title text and the name are read through
 * getStates().
 */
#include "keys/KVActionCanvasLabel.h"

#include "profiles/KVProfileManager.h"
#include "KVCommon/src/Utilities.h"

namespace {

// An index out of range gives an empty object, so getters built on this reach their defaults
// without checking the index themselves.
QJsonObject stateAt(const QJsonArray &states, int i)
{
    if (i < 0 || i >= states.size())
        return {};
    return states.at(i).toObject();
}

bool boolOf(const QJsonObject &state, const char *key, bool missing)
{
    const QJsonValue value = state.value(QLatin1String(key));
    // Absent and false are kept apart: a state without "ShowTitle" shows its title, and one
    // without "FontUnderline" is not underlined.
    if (value.isUndefined())
        return missing;
    return value.toBool(); // a value of another type reads as false
}

// Works on its own copy of the array, so the caller must store the result. An empty array comes
// back empty, and the value is then kept nowhere.
QJsonArray withValue(QJsonArray states, const QString &key, const QJsonValue &value)
{
    for (int i = 0; i < states.size(); ++i) {
        QJsonObject state = states.at(i).toObject();
        state.insert(key, value);
        states.replace(i, state);
    }
    return states;
}

} // namespace

QJsonObject KVActionCanvasLabel::ownState(int i) const
{
    return stateAt(actionData.States, i);
}

void KVActionCanvasLabel::setTitleStyleValue(const QString &key, const QJsonValue &value)
{
    // The states are replaced first, so that titleParametersDidChange and the save both work with
    // the new value.
    actionData.States = withValue(actionData.States, key, value);
    titleParametersDidChange();
    saveActionData();
}

bool KVActionCanvasLabel::userTitleEnabled() const
{
    return actionData.UserTitleEnabled;
}

void KVActionCanvasLabel::setTitle(const QString &title)
{
    // While user titles are disabled the new text is dropped and the stored one stays.
    if (!actionData.UserTitleEnabled)
        return;
    if (multiActionItemIndex == -1) {
        setTitleStyleValue(QStringLiteral("Title"), title);
        return;
    }
    // A multi-action item also gets the title in each of its states, but they are stored through
    // the item's own setter instead of setTitleStyleValue.
    const QJsonArray states = withValue(getStates(), QStringLiteral("Title"), title);
    QJsonObject item = getMultiActionItemData(multiActionItemIndex);
    item.insert(QStringLiteral("States"), states);
    setMultiActionItemData(item, multiActionItemIndex);
}

QString KVActionCanvasLabel::getTitle(int i) const
{
    return stateAt(getStates(), i).value(QLatin1String("Title")).toString();
}

QString KVActionCanvasLabel::getName(int i) const
{
    return stateAt(getStates(), i).value(QLatin1String("Name")).toString();
}

void KVActionCanvasLabel::setShowTitleState(bool show)
{
    setTitleStyleValue(QStringLiteral("ShowTitle"), show);
}

// Only Qt::Checked hides the title; a partially checked box counts as showing it.
void KVActionCanvasLabel::setShowTitleState(const Qt::CheckState &state)
{
    // The panel's box asks to hide the title.
    setShowTitleState(state != Qt::Checked);
}

bool KVActionCanvasLabel::getShowTitleState(int i) const
{
    return boolOf(ownState(i), "ShowTitle", true);
}

void KVActionCanvasLabel::setTitleColor(const QColor &color)
{
    // name() gives the form "#rrggbb", so an alpha value is not stored.
    setTitleStyleValue(QStringLiteral("TitleColor"), color.name());
}

QColor KVActionCanvasLabel::getTitleColor(int i) const
{
    // A missing or unreadable colour makes an invalid QColor, which is replaced by white.
    const QColor color(ownState(i).value(QLatin1String("TitleColor")).toString());
    return color.isValid() ? color : QColor(QStringLiteral("#ffffff"));
}

void KVActionCanvasLabel::setTitleAlignment(int flag)
{
    // The flags are compared as a whole: AlignTop with AlignHCenter gives "top", but AlignTop
    // alone stays "middle".
    QString text = QStringLiteral("middle");
    if (flag == int(Qt::AlignTop | Qt::AlignHCenter))
        text = QStringLiteral("top");
    else if (flag == int(Qt::AlignBottom | Qt::AlignHCenter))
        text = QStringLiteral("bottom");
    setTitleStyleValue(QStringLiteral("TitleAlignment"), text);
}

void KVActionCanvasLabel::setTitleAlignment(const QString &text)
{
    // An unknown word is ignored, so the stored alignment remains one of the three.
    if (text != QLatin1String("top") && text != QLatin1String("bottom") && text != QLatin1String("middle"))
        return;
    setTitleStyleValue(QStringLiteral("TitleAlignment"), text);
}

QString KVActionCanvasLabel::getTitleAlignment(int i) const
{
    const QString text = ownState(i).value(QLatin1String("TitleAlignment")).toString();
    // A state with no stored alignment reads as "bottom", although the flag setter falls back to
    // "middle".
    return text.isEmpty() ? QStringLiteral("bottom") : text;
}

void KVActionCanvasLabel::setTitleFontFramily(const QString &family)
{
    setTitleStyleValue(QStringLiteral("FontFamily"), family);
}

QString KVActionCanvasLabel::getTitleFontFramily(int i) const
{
    const QString family = ownState(i).value(QLatin1String("FontFamily")).toString();
    return family.isEmpty() ? Utilities::getSoftwareDefaultFontFamily() : family;
}

// Bold and italic share one text field. The getters look for the words "Bold" and "Italic" in it,
// so these spellings must stay in step with them.
static QString fontStyleText(bool bold, bool italic)
{
    if (bold && italic)
        return QStringLiteral("Bold Italic");
    if (bold)
        return QStringLiteral("Bold");
    if (italic)
        return QStringLiteral("Italic");
    return QStringLiteral("Regular");
}

void KVActionCanvasLabel::setTitleBoldState(bool bold)
{
    // The italic half is read from state 0 and written to each state along with the new bold half.
    // If state 0 holds "Italic", switching bold on stores "Bold Italic" everywhere.
    setTitleStyleValue(QStringLiteral("FontStyle"), fontStyleText(bold, getTitleItalicState(0)));
}

void KVActionCanvasLabel::setTitleItalicState(bool italic)
{
    setTitleStyleValue(QStringLiteral("FontStyle"), fontStyleText(getTitleBoldState(0), italic));
}

bool KVActionCanvasLabel::getTitleBoldState(int i) const
{
    return ownState(i).value(QLatin1String("FontStyle")).toString().contains(QLatin1String("Bold"));
}

bool KVActionCanvasLabel::getTitleItalicState(int i) const
{
    return ownState(i).value(QLatin1String("FontStyle")).toString().contains(QLatin1String("Italic"));
}

void KVActionCanvasLabel::setTitleFontSize(int size)
{
    // Sizes from 6 to 42 are accepted, both ends included; 5 or 43 leaves the old size in place.
    if (size < 6 || size > 42)
        return;
    setTitleStyleValue(QStringLiteral("FontSize"), size);
}

int KVActionCanvasLabel::getTitleFontSize(int i) const
{
    static const QStringList largeTitleModels = {QStringLiteral("Vorsk-Wb8"), QStringLiteral("UX37Wb8Y8"),
                                                 QStringLiteral("Vorsk-Wb8E")};
    const int defaultSize = largeTitleModels.contains(getCurrentDeviceUUID()) ? 13 : 8;
    if (i < 0 || i >= actionData.States.size())
        return defaultSize;
    const QJsonValue value = ownState(i).value(QLatin1String("FontSize"));
    if (value.isUndefined())
        return defaultSize;

    int size = 0;
    // The size may be stored as text or as a number. "12" is parsed as text, while the number 12
    // gives an empty string here and is read by toInt. Text such as "abc" ends as 0, which selects
    // the default.
    const QString text = value.toString();
    if (!text.isEmpty())
        size = text.toInt(nullptr, 10); // 0 on failure or overflow
    else
        size = value.toInt(0);
    return size == 0 ? defaultSize : size;
}

void KVActionCanvasLabel::setTitleUnderlineState(bool underline)
{
    setTitleStyleValue(QStringLiteral("FontUnderline"), underline);
}

bool KVActionCanvasLabel::getTitleUnderlineState(int i) const
{
    return boolOf(ownState(i), "FontUnderline", false);
}
