#pragma once

#include <QSpinBox>

class QLineEdit;
class QValidator;

// A spin box whose number can be kept unselected.
class KVSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit KVSpinBox(QWidget *parent = nullptr);

    // While on, any selection in the number is dropped at once.
    void enableDeselect(bool enable);

    void setValidator(const QValidator *validator);
    const QValidator *validator() const;

public slots:
    void onSelectionChanged();

private:
    QLineEdit *lineEdit = nullptr;
    QMetaObject::Connection deselectConnection;
};
