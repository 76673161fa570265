/*
 * Declares a tab row with a single current controller, chosen by click or by name and announced
 * through sigControllerChanged.
 */
#pragma once

#include <QString>
#include <QWidget>

class KVControllerButton;

// The row of controller tabs above the catalogue: Keypad, Information,
// SecondaryScreen and Knob. Selecting a tab reports its controller.
class KVControllerSelectionInterface : public QWidget
{
    Q_OBJECT

public:
    explicit KVControllerSelectionInterface(QWidget *parent = nullptr);

    // Emits sigControllerChanged even if the controller is already current; an unknown name
    // changes nothing.
    void setCurrentController(const QString &controller);
    // "Keypad" until a tab was selected.
    QString getCurrentController() const;

    void setKeypadControllerHidden(bool hidden);
    void setInformationControllerHidden(bool hidden);
    void setSecondaryScreenControllerHidden(bool hidden);
    void setKnobControllerHidden(bool hidden);
    bool isKeypadControllerHidden() const;
    bool isInformationControllerHidden() const;
    bool isSecondaryScreenControllerHidden() const;
    bool isKnobControllerHidden() const;

    // Null for an unknown name.
    KVControllerButton *tab(const QString &controller) const;

public slots:
    void onclickController(QString controller);

signals:
    void sigControllerChanged(QString controller);

private slots:
    void onClickKeypadController();
    void onClickInformationController();
    void onClickSecondaryScreenController();
    void onClickKnobController();

private:
    // Both arguments must stand for the same controller: the button is stored, the name is only
    // sent on.
    void select(KVControllerButton *button, const QString &controller);
    QString controllerOf(const KVControllerButton *button) const;

    KVControllerButton *keypadButton = nullptr;
    KVControllerButton *informationButton = nullptr;
    KVControllerButton *secondaryScreenButton = nullptr;
    KVControllerButton *knobButton = nullptr;
    // Null until the first selection, so even a first click on Keypad counts as a change.
    KVControllerButton *currentButton = nullptr;
};
