#include "platform/output_device.h"
#include "platform/signals.h"
