/*
 * Declares RunAttempt over a 16-bit XML path, which console/console_posix.cpp includes.
 */
#pragma once
void RunAttempt(const char16_t* xmlPath);
