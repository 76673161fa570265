/*
 * Declares a panel with three faces: initControlState loads a title's values, the public changed
 * methods only refresh how one control looks, and the send signals carry edits out. The slots sit
 * between the controls and those signals. The panel keeps the style flags and the colour itself,
 * while the title box, the size box and the family button hold their own values.
 */
#pragma once

#include <QColor>
#include <QWidget>

class FontFamilySelectButton;
class KVSpinBox;
class QCheckBox;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

// Pop-up panel styling a key title: shown or hidden, position, family, size,
// bold, italic, underline and colour. Every user change leaves as one signal.
class FontStyleWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FontStyleWidget(QWidget *parent = nullptr);
    ~FontStyleWidget() override;

    // The flag is a Qt alignment value: 36 for top, 132 for centre or 68 for bottom, each centred
    // horizontally.
    void initControlState(Qt::CheckState state, int flag, QString fontFamily, int fontSize, bool bold, bool italic,
                          bool underline, QColor color);

    void changedBottomCenterStytle();
    void changedCenterStytle();
    void changedTopCenterStytle();
    // This and the next three draw from the private fields, so calling one from outside changes no
    // state.
    void changedBoldStytle();
    void changedItalicStyle();
    void changedUnderLineStyle();
    void changedColorStyle();

    QColor color() const { return m_color; }

signals:
    // Carries the state of the "do not show title" box, so Qt::Checked means that the title is
    // hidden.
    void sendIsShowTitle(Qt::CheckState state);
    void sendFontPosition(int flag);
    void sendFontFamily(QString fontFamily);
    void sendFontSize(int fontSize);
    void sendFontBoldState(bool isBlod);
    void sendFontItalicState(bool isItalic);
    void sendFontUnderLineState(bool isUnderLine);
    void sendFontColor(QColor color);

protected slots:
    void clickedNoShowTitle(int state);
    void clickedFontPositionButton();
    void changedFontFamily(QString fontFamily);
    void changedFontSize(int value);
    void clickedBoldButton();
    void clickedItalicButton();
    void clickedUnderLineButton();
    void changedFontColor();

private:
    void initWidget();
    QPushButton *makeStripButton(QWidget *strip, QHBoxLayout *layout, const QString &icon, const QString &toolTip);
    void setPositionOn(QPushButton *on);

    [[maybe_unused]] QWidget *m_parent = nullptr;
    QCheckBox *m_hideTitleBox = nullptr;
    QWidget *m_positionStrip = nullptr;
    QHBoxLayout *m_positionLayout = nullptr;
    QPushButton *m_bottomButton = nullptr;
    QPushButton *m_centerButton = nullptr;
    QPushButton *m_topButton = nullptr;
    QHBoxLayout *m_firstRow = nullptr;
    FontFamilySelectButton *m_familyButton = nullptr;
    KVSpinBox *m_sizeBox = nullptr;
    QWidget *m_styleStrip = nullptr;
    QHBoxLayout *m_styleLayout = nullptr;
    QPushButton *m_boldButton = nullptr;
    QPushButton *m_italicButton = nullptr;
    QPushButton *m_underLineButton = nullptr;
    // Kept here because the strip buttons are not checkable and hold no on state of their own.
    bool m_bold = false;
    bool m_italic = false;
    bool m_underLine = false;
    QPushButton *m_colorButton = nullptr;
    // Starts white and stays valid, since both places that assign it refuse an invalid colour.
    QColor m_color = QColor(255, 255, 255);
    QHBoxLayout *m_thirdRow = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
};
