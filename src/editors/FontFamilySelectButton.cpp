/*
 * Registers the resource fonts for the whole application and offers their families in a menu under
 * a button. initExternalFont fills the static list and the default font id, and the constructor
 * copies the families from that list, so registration has to run before a button is built.
 * Releasing the left mouse button rebuilds the menu, runs it and emits selectFontFamily when
 * another family was picked. The button's text doubles as the current family, which an owner may
 * change from outside.
 */
#include "editors/FontFamilySelectButton.h"

#include "catalogue/KVCoreConfiguration.h"
#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/language/LanguageUtilities.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>

namespace {

// Registration order; the fourth is the default font.
const char *const kFontPaths[] = {
    ":/fonts/Remem/Remem-Regular.ttf",
    ":/fonts/Quicksand/Quicksand-Regular.ttf",
    ":/fonts/Merienda/Merienda-Regular.ttf",
    ":/fonts/HarmonyOS Sans/HarmonyOS_Sans/HarmonyOS_Sans_Regular.ttf",
    ":/fonts/FZFreeFont/FZFangSong-Z02S.ttf",
    ":/fonts/FZFreeFont/FZHei-B01S.ttf",
    ":/fonts/FZFreeFont/FZKai-Z03S.ttf",
    ":/fonts/FZFreeFont/FZShuSong-Z01S.ttf",
    ":/fonts/Erial.ttf",
    ":/fonts/Comfortaa/Comfortaa-Regular.ttf",
    ":/fonts/Chromate.ttf",
    ":/fonts/Archivo/Archivo-Regular.ttf",
    ":/fonts/AlibabaPuHuiTi-3/AlibabaPuHuiTi-3-105-Heavy.ttf",
    ":/fonts/AlibabaPuHuiTi-3/AlibabaPuHuiTi-3-115-Black.ttf",
    ":/fonts/AlibabaSans/AlibabaSans-Black.ttf",
    ":/fonts/AlibabaSans/AlibabaSans-Bold.ttf",
    ":/fonts/AlibabaSans/AlibabaSans-Heavy.ttf",
    ":/fonts/AlibabaSans/AlibabaSans-Light.ttf",
    ":/fonts/AlibabaSans/AlibabaSans-Medium.ttf",
    ":/fonts/AlibabaSans/AlibabaSans-Regular.ttf",
    ":/fonts/AlibabaSansItalics/AlibabaSans-BoldItalic.ttf",
    ":/fonts/AlibabaSansItalics/AlibabaSans-HeavyItalic.ttf",
    ":/fonts/AlibabaSansItalics/AlibabaSans-Italic.ttf",
    ":/fonts/AlibabaSansItalics/AlibabaSans-LightItalic.ttf",
    ":/fonts/AlibabaSansItalics/AlibabaSans-MediumItalic.ttf",
};
// Counts from zero, so 3 is the HarmonyOS Sans Regular path; inserting a path above that one means
// raising this number too.
const int kDefaultFontIndex = 3;
// Registered last, and then the default, for the one brand that uses it.
const QString kJapaneseFontPath = QStringLiteral(":/fonts/NotoSansJP/NotoSansJP-Medium.ttf");
const QString kJapaneseFontBrand = QStringLiteral("PELTRIX");

// A file that fails to load gives the id -1, for which Qt returns no families, so the list stays
// unchanged and the caller receives -1. Only the first family of a file is recorded.
int registerFont(const QString &path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty())
        FontFamilySelectButton::externalFonts.prepend(qMakePair(id, families.first()));
    return id;
}

} // namespace

QList<QPair<int, QString>> FontFamilySelectButton::externalFonts;
int FontFamilySelectButton::defaultFontID = -1;

FontFamilySelectButton::FontFamilySelectButton(QWidget *parent)
    : QPushButton(parent)
    , m_parent(parent)
    , m_checkIcon(QStringLiteral(":/images/selected.png"))
    , m_menu(new QMenu)
{
    m_menu->setStyleSheet(QStringLiteral(
        "QMenu { background-color: rgb(71,71,71); padding: 4px; }"
        "QMenu::item { color: white; background-color: rgb(71,71,71); padding: 3px; }"
        "QMenu::item:selected { background-color: rgb(0,120,255); }"));
    for (const auto &entry : externalFonts)
        m_families << entry.second;
    if (externalFonts.isEmpty())
        m_families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    m_currentFamily = getDefaultFontFamilyName();
    setStyleSheet(QStringLiteral(
        "QPushButton { background-color: rgb(61,61,61); border: 1px solid rgb(122,122,122); color: white;"
        " text-align: left; font-size: 12px; padding-right: 4px; padding-left: 2px;"
        " background-image: url(:/images/arrow_down_icon.png); background-origin: content;"
        " background-position: right; background-repeat: no-repeat; }"
        "QPushButton:hover { background-color: rgb(71,71,71); }"));
    setToolTip(LanguageUtilities::instance()->getTranslation(QStringLiteral("FontFamily"), QStringLiteral("字体族")));
    setText(m_currentFamily);
}

FontFamilySelectButton::~FontFamilySelectButton()
{
    // The menu was created without a parent, so no parent widget deletes it.
    delete m_menu;
}

void FontFamilySelectButton::initExternalFont()
{
    // Lets a repeated call build the list from scratch instead of adding the same families again.
    externalFonts.clear();
    int index = 0;
    for (const char *path : kFontPaths) {
        const int id = registerFont(QString::fromUtf8(path));
        // The position advances for paths that fail too, so the default stays the fourth path even
        // when an earlier one does not load.
        if (index++ == kDefaultFontIndex)
            defaultFontID = id;
    }
    // Runs after the loop so that its id replaces the one stored there, even when it is -1.
    if (KVCoreConfiguration::getSoftwareUUID() == kJapaneseFontBrand)
        defaultFontID = registerFont(kJapaneseFontPath);
}

QString FontFamilySelectButton::getDefaultFontFamilyName()
{
    const QStringList families = QFontDatabase::applicationFontFamilies(defaultFontID);
    if (!families.isEmpty())
        return families.first();
    return QApplication::font().family();
}

int FontFamilySelectButton::getDefaultFontID()
{
    return defaultFontID;
}

void FontFamilySelectButton::refreshMenuBar()
{
    m_menu->clear();
    QAction *current = nullptr;
    for (const QString &family : m_families) {
        QAction *row = m_menu->addAction(family);
        // Several files may share one family name, so the list can hold it more than once; only
        // the first match is marked.
        if (!current && family == m_currentFamily) {
            current = row;
            row->setIcon(m_checkIcon);
            m_menu->setDefaultAction(row);
        }
    }
    m_menu->adjustSize();
    QAction *picked = KVKeyInteraction::runMenu(m_menu, mapToGlobal(QPoint(0, height())));
    // Closing the menu without a choice, or picking the family already in use, emits nothing.
    if (picked && picked->text() != m_currentFamily) {
        m_currentFamily = picked->text();
        emit selectFontFamily(m_currentFamily);
    }
    setText(m_currentFamily);
}

// The base handler is not called, so a mouse click opens the menu without the button going down or
// emitting clicked().
void FontFamilySelectButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_menu->width() != width())
        m_menu->setMinimumWidth(width());
}

void FontFamilySelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // FontStyleWidget::initControlState sets the family with setText alone, so the text is read
    // back here before the menu is marked and the choice compared.
    m_currentFamily = text();
    refreshMenuBar();
}
