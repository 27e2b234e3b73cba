/*
 * Declares RunAttempt over a 16-bit XML path and includes console/console.h.
 */
#pragma once
#include "console/console.h"
void RunAttempt(const char16_t* xmlPath);
