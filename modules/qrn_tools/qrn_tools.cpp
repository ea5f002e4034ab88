#include "qrn_tools.h"

// settings
#include "settings/qrn_QRNApplicationProperties.cpp"

// dsp

// timing

// rendering

// controls

// toolbar

// look and feel
