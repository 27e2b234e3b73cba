/*
 * Declares IgnoreBrokenPipe, which output_device_posix.cpp includes beside output_device.h.
 */
#pragma once
void IgnoreBrokenPipe();
