#include "canvas/KVGifDisplayLabel.h"

KVGifDisplayLabel::KVGifDisplayLabel(QWidget *parent)
    : QLabel(parent)
{
    setWordWrap(true);
}
