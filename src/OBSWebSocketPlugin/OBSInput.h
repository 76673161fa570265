#pragma once

#include <QJsonObject>
#include <QString>

// One input: an element of the input list reply, or the data of a created input.
class OBSInput
{
public:
    explicit OBSInput(const QJsonObject &data = QJsonObject());

    void setInputData(const QJsonObject &data);
    QJsonObject getInputData() const;

    QString inputName() const;
    QString inputKind() const;
    QString unversionedInputKind() const;
    QJsonObject inputSettings() const;
    QJsonObject defaultInputSettings() const;
    bool inputMuted() const;

    void setInputName(const QString & value);
    void setInputKind(const QString & value);
    void setUnversionedInputKind(const QString & value);
    void setInputSettings(const QJsonObject & value);
    void setDefaultInputSettings(const QJsonObject & value);
    void setInputMuted(bool value);

private:
    QJsonObject m_data;
};
