/*
 * Declares a page with two groups of controls, one for a key or a knob's press and one for a
 * knob's rotation, told apart by "Knob" in the names. A caller sets the controller, calls
 * mouseEventShow, picks a page method for the event and fills in values with the setters. Changes
 * come back through the signals, and the caller is expected to react to an event change by
 * choosing the matching page.
 */
#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class CustomSelectButton;
class KVComboBoxWidget;
class QButtonGroup;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

// Editor page of the mouse-event action: click, double-click, move or wheel
// for a key; for a knob, its press plus a rotation section with modifier keys.
// It shows the values it is given and reports each user change by a signal.
class MouseEventPluginWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MouseEventPluginWidget(QWidget *parent = nullptr);
    ~MouseEventPluginWidget() override;

    // Must come before mouseEventShow, which chooses the layout from it.
    void setController(const QString &controller);
    void mouseEventShow();
    void showMouseClickWidget(int buttonIndex);
    void showMouseDoubleClickWidget(int buttonIndex);
    void showMouseMoveWidget();
    void showMouseWheelRollWidget(int buttonIndex);
    // The row in the event list; its length depends on the controller, four for a key and two for
    // a knob.
    void setDefaultMouseEvent(int index);
    void setDefaultMouseEvent(const QString &text);
    void setDefaultMouseButton(int index);
    void setDefaultMouseButton(const QString &text);
    // 0 is click, 1 press and 2 release; other ids are ignored.
    void setDefaultMouseRadioButton(int id);
    void clearLineEdit();
    void setXCoordinate(int x);
    void setYCoordinate(int y);
    // Negative amounts are allowed, for the opposite direction.
    void setAmountOfWheelMovement(int amount);

    void setKnobDefaultMouseEvent(int index);
    void setKnobDefaultMouseEvent(const QString &text);
    // Counts among the two wheel axes, 0 for vertical.
    void setKnobDefaultMouseButton(int index);
    void setKnobXCoordinate(int x);
    void setKnobYCoordinate(int y);
    void setKnobAmountOfWheelMovement(int amount);
    void showKnobMouseWheelRollWidget(int buttonIndex);
    void showKnobMouseMoveWidget();
    // Zero unticks the modifier box, other values tick it. A real change is reported by
    // sigOpenModifier.
    void setOpenModifier(int state);

    // Gives access for filling the chooser; it stays a child of this widget, so callers must not
    // delete it.
    KVComboBoxWidget *modifierChooser() const { return m_modifierChooser; }

public slots:
    void updateCurrentCoordinateDisplay(int x, int y);

signals:
    void sigEventChanged(int eventIndex);
    // The meaning of the row depends on the page: six buttons on the click pages, two axes on the
    // wheel page.
    void sigButtonChanged(int buttonIndex);
    void sigButtonClicked(int id);
    // Sends both values on an edit of either field; -1 stands for an empty field.
    void sigCoordinateChanged(int xCoordinate, int yCoordinate);
    // 0 also stands for an empty field or a lone minus sign.
    void sigAmountOfWheelMovementChanged(int amountOfWheelMovement);
    void sigKnobEventChanged(int eventIndex);
    void sigKnobButtonChanged(int buttonIndex);
    void sigKnobCoordinateChanged(int xCoordinate, int yCoordinate);
    void sigKnobAmountOfWheelMovementChanged(int knobAmountOfWheelMovement);
    // Carries the check state of the box, 0 or 2, not a plain 0 or 1.
    void sigOpenModifier(int state);
    void sigUpdateModifierSetting(QMap<QString, bool> map);

private slots:
    void coordinateChanged(QString value);
    void amountOfWheelMovementChanged(QString value);
    void knobAmountOfWheelMovementChanged(const QString &value);

private:
    bool isKnob() const;
    void fillButtonList(CustomSelectButton *list, const QStringList &keys, int current);
    void showButtonRow(bool show);
    void showCoordinateRows(bool show);
    void showWheelRow(bool show);
    void showKnobSection(bool show);
    void applyModifierState(int state);

    // The controls are children of this widget, directly or through the click mode row, and Qt
    // deletes them with it. The constructor sets the pointers and they are not changed afterwards.
    QRadioButton *m_clickButton = nullptr;
    QRadioButton *m_pressButton = nullptr;
    QRadioButton *m_releaseButton = nullptr;
    QButtonGroup *m_clickModeGroup = nullptr;
    QWidget *m_clickModeRow = nullptr;
    QLabel *m_buttonLabel = nullptr;
    CustomSelectButton *m_buttonList = nullptr;
    QLabel *m_eventLabel = nullptr;
    CustomSelectButton *m_eventList = nullptr;
    QLabel *m_xLabel = nullptr;
    QLineEdit *m_xField = nullptr;
    QLabel *m_yLabel = nullptr;
    QLineEdit *m_yField = nullptr;
    QLabel *m_wheelLabel = nullptr;
    QLineEdit *m_wheelField = nullptr;
    QLabel *m_positionDisplay = nullptr;
    QString m_positionTemplate;
    // Empty until setController is called, which counts as a key.
    QString m_controller;

    // The press of a knob uses the key's event and button lists above; the controls from here on
    // serve its rotation and modifiers.
    QLabel *m_knobClickHeading = nullptr;
    QLabel *m_knobRotationHeading = nullptr;
    QLabel *m_knobButtonLabel = nullptr;
    CustomSelectButton *m_knobButtonList = nullptr;
    QLabel *m_knobEventLabel = nullptr;
    CustomSelectButton *m_knobEventList = nullptr;
    QLabel *m_knobXLabel = nullptr;
    QLineEdit *m_knobXField = nullptr;
    QLabel *m_knobYLabel = nullptr;
    QLineEdit *m_knobYField = nullptr;
    QLabel *m_knobWheelLabel = nullptr;
    QLineEdit *m_knobWheelField = nullptr;
    QCheckBox *m_addModifierBox = nullptr;
    QLabel *m_modifierLabel = nullptr;
    KVComboBoxWidget *m_modifierChooser = nullptr;
};
