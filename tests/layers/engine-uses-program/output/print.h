/*
 * Declares Print for a text, which engine/engine.cpp includes from the output folder.
 */
#pragma once
void Print(const char* text);
