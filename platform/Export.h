#pragma once
// Symbols of the host package library that the host and the plug-in both use.
#define VUZ_PLATFORM_EXPORT __attribute__((visibility("default")))
