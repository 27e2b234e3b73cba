/*
 * Declares ReleaseConsole, which run/engine_search.cpp reaches through a ../console relative path.
 */
#pragma once
void ReleaseConsole();
