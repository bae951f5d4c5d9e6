/*
 * Defines the one shared state record; constinit rejects any run-time initialiser.
 */
#include "driver/driver_state.h"

constinit SbDriverState gSbDriver = kInitialDriverState;
