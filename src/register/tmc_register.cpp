/*
 * Gives three global word arrays their storage, zero at start.
 */
#include "register/tmc_register.h"

int32_t TMC_REGISTER[DATA_PAKETS] = {};
int32_t TMP_TMC_REGISTER[DATA_PAKETS] = {};
int32_t TEMPCHOPCONF[2] = {};
