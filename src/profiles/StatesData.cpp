/*
 * Fills a state from separate values and writes it out as a JSON object. The font size arrives as
 * a number but is text from the constructor on, and toJson() writes it as that text.
 */
#include "profiles/StatesData.h"

// A fontSize of 12 is stored as "12", the same form as the default "8".
StatesData::StatesData(const QString &image, const QString &multiActionImage, const QString &name,
                       const QString &title, bool showTitle, const QString &titleColor, const QString &titleAlignment,
                       const QString &fontFamily, const QString &fontStyle, int fontSize, bool fontUnderline)
    : Image(image)
    , MultiActionImage(multiActionImage)
    , Name(name)
    , Title(title)
    , ShowTitle(showTitle)
    , TitleColor(titleColor)
    , TitleAlignment(titleAlignment)
    , FontFamily(fontFamily)
    , FontStyle(fontStyle)
    , FontSize(QString::number(fontSize))
    , FontUnderline(fontUnderline)
{
}

// All eleven keys are written, even for empty members. The order of the inserts does not show in
// the result, since QJsonObject keeps its keys sorted.
QJsonObject StatesData::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("Image"), Image);
    object.insert(QStringLiteral("MultiActionImage"), MultiActionImage);
    object.insert(QStringLiteral("Name"), Name);
    object.insert(QStringLiteral("Title"), Title);
    object.insert(QStringLiteral("ShowTitle"), ShowTitle);
    object.insert(QStringLiteral("TitleColor"), TitleColor);
    object.insert(QStringLiteral("TitleAlignment"), TitleAlignment);
    object.insert(QStringLiteral("FontFamily"), FontFamily);
    object.insert(QStringLiteral("FontStyle"), FontStyle);
    object.insert(QStringLiteral("FontSize"), FontSize);
    object.insert(QStringLiteral("FontUnderline"), FontUnderline);
    return object;
}
