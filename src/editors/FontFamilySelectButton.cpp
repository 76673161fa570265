#include "FontFamilySelectButton.h"

#include <QApplication>
#include <QDirIterator>
#include <QFontDatabase>

namespace {

const QString kFontFolder = QStringLiteral(":/fonts");
// A regular sans-serif face.
const QString kDefaultFontPath = QStringLiteral(":/fonts/DejaVu/DejaVuSans.ttf");

QStringList resourceFontFiles()
{
    QStringList files;
    QDirIterator it(kFontFolder, {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

} // namespace

QList<QPair<int, QString>> FontFamilySelectButton::externalFonts;
int FontFamilySelectButton::defaultFontID = -1;

FontFamilySelectButton::FontFamilySelectButton(QWidget *parent)
    : QPushButton(parent)
{
}

void FontFamilySelectButton::initExternalFont()
{
    externalFonts.clear();
    defaultFontID = -1;
    for (const QString &path : resourceFontFiles()) {
        const int id = QFontDatabase::addApplicationFont(path);
        if (path == kDefaultFontPath)
            defaultFontID = id;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            externalFonts.prepend(qMakePair(id, families.first()));
    }
}

QString FontFamilySelectButton::getDefaultFontFamilyName()
{
    const QStringList families = QFontDatabase::applicationFontFamilies(defaultFontID);
    if (!families.isEmpty())
        return families.first();
    return QApplication::font().family();
}
