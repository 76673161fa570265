/*
 * Offers four fixed ways of playing a sound and reports the pick as its row number. The menu is
 * filled once in the constructor and lives as long as the button, so showMenu() moves the tick
 * instead of rebuilding the rows. The selection is held twice, as m_currentIndex for the tick and
 * as the button's text for noticing a change. Setters are silent; a signal follows only a pick
 * from the menu.
 */
#include "editors/AudioPlayTypeSelectButton.h"

#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/language/LanguageUtilities.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

AudioPlayTypeSelectButton::AudioPlayTypeSelectButton(QWidget *parent)
    : QPushButton(parent)
    , m_menu(new QMenu)
    , m_checkIcon(QStringLiteral(":/images/selected.png"))
{
    setStyleSheet(QStringLiteral(
        "QPushButton { background-color: rgb(61,61,61); border: 1px solid rgb(122,122,122); color: white;"
        " text-align: left; font-size: 12px; padding-right: 4px; padding-left: 2px;"
        " background-image: url(:/images/arrow_down_icon.png); background-origin: content;"
        " background-position: right; background-repeat: no-repeat; }"
        "QPushButton:hover { background-color: rgb(71,71,71); }"));
    m_menu->setStyleSheet(QStringLiteral(
        "QMenu { background-color: rgb(71,71,71); padding: 4px; }"
        "QMenu::item { color: white; background-color: rgb(71,71,71); padding: 3px; }"
        "QMenu::item:selected { background-color: rgb(0,120,255); }"
        "QMenu::separator { height: 2px; }"));
    LanguageUtilities *language = LanguageUtilities::instance();
    setToolTip(language->getTranslation(QStringLiteral("SelectAudioPlaybackType"), QStringLiteral("选择音频播放类型")));
    // The order is the meaning: rows 0 to 3 are the numbers that setCurrentIndex() takes and
    // audioPlayTypeChanged() sends. Reordering them, or putting a separator between them, would
    // shift those numbers.
    m_menu->addAction(language->getTranslation(QStringLiteral("PlayOrStop"), QStringLiteral("播放/停止")));
    m_menu->addAction(language->getTranslation(QStringLiteral("PlayOrOverlap"), QStringLiteral("播放/重叠")));
    m_menu->addAction(language->getTranslation(QStringLiteral("PlayOrReplay"), QStringLiteral("播放/重启")));
    m_menu->addAction(language->getTranslation(QStringLiteral("LoopOrStop"), QStringLiteral("循环/停止")));
}

// The menu was made without a parent, so nothing else deletes it.
AudioPlayTypeSelectButton::~AudioPlayTypeSelectButton()
{
    m_menu->clear();
    delete m_menu;
}

void AudioPlayTypeSelectButton::setCurrentIndex(int index)
{
    const QList<QAction *> rows = m_menu->actions();
    // An index outside 0 to 3 leaves both text and selection as they were.
    if (index < 0 || index >= rows.size())
        return;
    m_currentIndex = index;
    setText(rows.at(index)->text());
}

// Changes the shown text alone; m_currentIndex, and with it the ticked row, stays.
void AudioPlayTypeSelectButton::setCurrentText(const QString &text)
{
    setText(text);
}

void AudioPlayTypeSelectButton::showMenu()
{
    // The rows survive from one opening to the next, so the earlier tick has to be taken off
    // before the new one is set.
    if (QAction *previous = m_menu->defaultAction())
        previous->setIcon(QIcon());
    const QList<QAction *> rows = m_menu->actions();
    if (m_currentIndex >= 0 && m_currentIndex < rows.size()) {
        rows.at(m_currentIndex)->setIcon(m_checkIcon);
        m_menu->setDefaultAction(rows.at(m_currentIndex));
    }
    m_menu->adjustSize();
    QAction *picked = KVKeyInteraction::runMenu(m_menu, mapToGlobal(QPoint(0, height())));
    // Compares texts, not indexes: on a new button the index is already 0 but the text is empty,
    // so picking the first row still counts as a change.
    if (!picked || picked->text() == text())
        return;
    const int index = rows.indexOf(picked);
    if (index < 0)
        return;
    setText(picked->text());
    // Stored before the signal, so a receiver that calls setCurrentIndex() has the last word.
    m_currentIndex = index;
    emit audioPlayTypeChanged(index);
}

void AudioPlayTypeSelectButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Keeps the menu at least as wide as the button, in time for the release that opens it.
    if (m_menu->width() != width())
        m_menu->setMinimumWidth(width());
}

void AudioPlayTypeSelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        showMenu();
}
