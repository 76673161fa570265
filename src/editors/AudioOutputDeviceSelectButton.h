#pragma once

#include <QAudioDevice>
#include <QIcon>
#include <QPushButton>

class QMenu;

// Drop-down choosing the audio output a key's sound plays on. Outputs are
// named by their description everywhere (rows, text, stored setting).
class AudioOutputDeviceSelectButton : public QPushButton
{
    Q_OBJECT
public:
    explicit AudioOutputDeviceSelectButton(QWidget *parent = nullptr);
    ~AudioOutputDeviceSelectButton() override;

    static QAudioDevice getDefaultAudioOutputDevice();
    // The default output when its description is the name, else the first
    // output of that description, else a null device.
    static QAudioDevice findAudioOutputDeviceByName(const QString &name);

    // Shows the named output; a name of no present output falls back to the
    // default output, which is then reported.
    void setCurrentDevice(const QString &name);

    QMenu *menu() const { return m_menu; }

signals:
    void audioOutputDeviceChanged(QAudioDevice device);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showMenu();

    QMenu *m_menu = nullptr;
    QIcon m_checkIcon;
};
