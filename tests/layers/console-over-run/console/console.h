/*
 * Declares ReleaseConsole, which run/engine_binding.h includes from the console folder.
 */
#pragma once
void ReleaseConsole();
