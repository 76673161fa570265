/*
 * Carries title edits from the inspector panel to the bound key and redraws what shows them.
 * titleChanged() takes the typed text, showTitleStyleDialog() fills and places the style window,
 * and each style slot sets one property of the key and ends in afterStyleChange(). The methods ask
 * boundKey() anew instead of keeping the key, and without one they change nothing on any key.
 */
#include "inspector/KVPropertyInspectorWidget.h"

#include "editors/FontStyleWidget.h"
#include "inspector/kvactionpropertyinspectorlabel.h"
#include "keys/KVActionCanvasLabel.h"

#include <QPushButton>
#include <QTextEdit>

void KVPropertyInspectorWidget::titleChanged()
{
    KVActionCanvasLabel *key = boundKey();
    if (!key || !key->userTitleEnabled())
        return;
    const QString title = titleEdit->toPlainText();
    // Text equal to the key's title ends here, so putting the key's own title into the editor
    // causes no redraw and no signal.
    if (title == key->getTitle(0))
        return;
    key->setTitle(title);
    // A step of a multi-action is reported by its row, and the key's pixmap and the preview stay
    // as they are. Row -1 means that no step is chosen.
    if (multiActionConfigShown && multiActionItemRow != -1) {
        emit sigMultiActionItemTitleChanged(title, multiActionItemRow);
        return;
    }
    key->updateThisPixmap();
    key->sendThisPixmap();
    previewLabel->setPixmap(key->getThisPixmap());
}

void KVPropertyInspectorWidget::showTitleStyleDialog()
{
    // Without a key the controls keep their earlier values, yet the window still opens.
    if (KVActionCanvasLabel *key = boundKey()) {
        const QString alignment = key->getTitleAlignment(0);
        const int flag = alignment == QLatin1String("top")     ? 36
                         : alignment == QLatin1String("middle") ? 132
                                                                : 68;
        // The check state is the reverse of the key's: a shown title gives Unchecked.
        fontStyleWidget->initControlState(key->getShowTitleState(0) ? Qt::Unchecked : Qt::Checked, flag,
                                          key->getTitleFontFramily(0), key->getTitleFontSize(0),
                                          key->getTitleBoldState(0), key->getTitleItalicState(0),
                                          key->getTitleUnderlineState(0), key->getTitleColor(0));
    }
    QWidget *holder = titleStyleButton->parentWidget() ? titleStyleButton->parentWidget()->parentWidget() : nullptr;
    if (!holder)
        holder = editorContainer;
    const QPoint origin = parentWidget() ? parentWidget()->pos() : QPoint();
    // With origin 100, panel at 20, holder 300 wide, button 40 and style window 240, x is 100 + 20
    // + 150 - 20 + 80 = 330.
    const int x = origin.x() + pos().x() + holder->width() / 2 - titleStyleButton->width() / 2
                  + fontStyleWidget->width() / 3;
    const int y = origin.y() + pos().y() + holder->height() / 2 - titleStyleButton->height() / 2
                  - fontStyleWidget->height() / 5;
    fontStyleWidget->move(x, y);
    fontStyleWidget->show();
}

void KVPropertyInspectorWidget::afterStyleChange(KVActionCanvasLabel *key)
{
    // The key must not be null. The pixmap is updated first, because both the sending and the
    // preview take the result.
    key->updateThisPixmap();
    key->sendThisPixmap();
    previewLabel->setPixmap(key->getThisPixmap());
}

void KVPropertyInspectorWidget::clickedNoShowTitle(Qt::CheckState state)
{
    if (KVActionCanvasLabel *key = boundKey()) {
        key->setShowTitleState(state);
        afterStyleChange(key);
    }
}

void KVPropertyInspectorWidget::clickedFontPositionButton(int flag)
{
    if (KVActionCanvasLabel *key = boundKey()) {
        key->setTitleAlignment(flag);
        afterStyleChange(key);
    }
}

void KVPropertyInspectorWidget::changedFontFamily(QString fontFamily)
{
    if (KVActionCanvasLabel *key = boundKey()) {
        key->setTitleFontFramily(fontFamily);
        afterStyleChange(key);
    }
}

void KVPropertyInspectorWidget::changedFontSize(int value)
{
    if (KVActionCanvasLabel *key = boundKey()) {
        key->setTitleFontSize(value);
        afterStyleChange(key);
    }
}

void KVPropertyInspectorWidget::clickedBoldButton(bool isBlod)
{
    if (KVActionCanvasLabel *key = boundKey()) {
        key->setTitleBoldState(isBlod);
        afterStyleChange(key);
    }
}

void KVPropertyInspectorWidget::clickedItalicButton(bool isItalic)
{
    if (KVActionCanvasLabel *key = boundKey()) {
        key->setTitleItalicState(isItalic);
        afterStyleChange(key);
    }
}

void KVPropertyInspectorWidget::clickedUnderLineButton(bool isUnderLine)
{
    if (KVActionCanvasLabel *key = boundKey()) {
        key->setTitleUnderlineState(isUnderLine);
        afterStyleChange(key);
    }
}

void KVPropertyInspectorWidget::changedFontColor(QColor color)
{
    if (KVActionCanvasLabel *key = boundKey()) {
        key->setTitleColor(color);
        afterStyleChange(key);
    }
}
