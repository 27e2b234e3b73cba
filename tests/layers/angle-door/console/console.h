/*
 * Declares ReleaseConsole, which run/engine_search.cpp includes with angle brackets.
 */
#pragma once
void ReleaseConsole();
