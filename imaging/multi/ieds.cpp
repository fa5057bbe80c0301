#include "imaging/multi/ieds.h"

TIEDirectShow::TIEDirectShow() = default;

TIEDirectShow::~TIEDirectShow() = default;
