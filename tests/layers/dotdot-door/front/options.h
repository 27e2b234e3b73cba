/*
 * Declares ShowHelp, which output/print.cpp reaches through an output/../front path.
 */
#pragma once
void ShowHelp();
