#include "../console/console.h"
