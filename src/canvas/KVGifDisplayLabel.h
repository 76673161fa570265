#pragma once

#include <QLabel>

// The preview of the animated picture shown by a mode model.
class KVGifDisplayLabel : public QLabel
{
    Q_OBJECT
public:
    explicit KVGifDisplayLabel(QWidget *parent = nullptr);
};
