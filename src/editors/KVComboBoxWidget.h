#pragma once

#include <QComboBox>
#include <QMap>
#include <QString>

class QListWidget;

// Drop-down of modifier check boxes; shows the ticked names joined by " + "
// and reports the whole name-to-state map after every change.
class KVComboBoxWidget : public QComboBox
{
    Q_OBJECT
public:
    explicit KVComboBoxWidget(QWidget *parent = nullptr);

    void addComboboxItem(QString text);
    void updatemap(QMap<QString, bool> map);
    void showPopup() override;

    QMap<QString, bool> modifierMap() const { return m_modifierMap; }
    QString displayText() const { return m_displayText; }
    QListWidget *listWidget() const { return m_listWidget; }

signals:
    void sigUpdateModifierSetting(QMap<QString, bool> map);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onRowStateChanged(const QString &text, int state);

    QListWidget *m_listWidget = nullptr;
    QString m_displayText;
    QMap<QString, bool> m_modifierMap;
};
