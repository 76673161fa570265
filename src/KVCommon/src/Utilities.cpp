#include "Utilities.h"

Utilities::Utilities() = default;

Utilities::~Utilities() = default;
