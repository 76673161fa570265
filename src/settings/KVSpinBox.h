#pragma once

#include <QSpinBox>

class QLineEdit;
class QValidator;

// A spin box without context menu whose text can be kept unselected.
class KVSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit KVSpinBox(QWidget *parent = nullptr);

    void enableDeselect(bool enable);
    void setValidator(const QValidator *validator);
    const QValidator *validator() const;

public slots:
    void onSelectionChanged();

private:
    QLineEdit *lineEdit = nullptr;
};
