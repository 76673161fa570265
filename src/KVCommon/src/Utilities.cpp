/*
 * Defines the constructor and destructor, which do nothing of their own.
 */
#include "KVCommon/src/Utilities.h"

Utilities::Utilities() = default;

Utilities::~Utilities() = default;
