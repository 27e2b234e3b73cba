/*
 * Declares WriteToDevice taking bytes and a length, which output_device_posix.cpp includes.
 */
#pragma once
void WriteToDevice(const char* data, unsigned long length);
