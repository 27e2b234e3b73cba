#include "output/print.h"
