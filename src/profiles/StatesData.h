#pragma once

#include <QJsonObject>
#include <QString>

// One state of an action: its image and title look. Members are named after
// the keys of a state object; the font size is held as decimal text.
class StatesData
{
public:
    StatesData() = default;
    StatesData(const QString &image, const QString &multiActionImage, const QString &name, const QString &title,
               bool showTitle, const QString &titleColor, const QString &titleAlignment, const QString &fontFamily,
               const QString &fontStyle, int fontSize, bool fontUnderline);

    // The state object, keys in member order; both flags as bools, every
    // other member (the font size too) as a string.
    QJsonObject toJson() const;

    QString Image;
    QString MultiActionImage;
    QString Name;
    QString Title;
    bool ShowTitle = true;
    QString TitleColor;
    QString TitleAlignment;
    QString FontFamily;
    QString FontStyle;
    QString FontSize = QStringLiteral("8");
    bool FontUnderline = false;
};
