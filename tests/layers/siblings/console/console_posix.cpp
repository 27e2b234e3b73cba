#include "run/engine_binding.h"
