#include "output/../front/options.h"
