/*
 * Declares Trace for one line of text, which run/engine_binding.cpp includes.
 */
#pragma once
void Trace(const char* line);
